// Paths of the system's log and configuration directories, and the last
// error, which this platform does not keep.
#include <ktrbas/device/module.h>
#include <ktrbas/support/memory.h>

#include <cstring>

namespace {

// directory + "/" + name, or a copy of the directory alone for a NULL name.
astring* join_directory(const char* directory, const astring* name) {
  size_t dirLength = std::strlen(directory);
  size_t nameLength = name != nullptr ? std::strlen(name) + 1 : 0;
  auto* path = static_cast<astring*>(SMAllocMem(static_cast<u32>(dirLength + nameLength + 1)));
  if (path == nullptr) return nullptr;
  std::memcpy(path, directory, dirLength);
  if (name != nullptr) {
    path[dirLength] = '/';
    std::memcpy(path + dirLength + 1, name, nameLength - 1);
  }
  path[dirLength + nameLength] = '\0';
  return path;
}

}  // namespace

extern "C" {

s32 GetLastError(void) { return -1; }

astring* GetOSLogPFN(const astring* name) { return join_directory("/var/log", name); }

astring* GetOSConfigPFN(const astring* name) { return join_directory("/etc", name); }

}  // extern "C"
