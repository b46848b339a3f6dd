/*
 * Builds and owns the three heap strings that name the IPC directory, its registry file and the
 * registry's lock. Each name is formatted from the one before, so they are made in that order and
 * are either all set or all null. Detaching frees them through the same clearing call that starts
 * every new set.
 */
#include "support/ipc_names.h"

#include <cstdarg>
#include <cstdio>

#include <ktrbas/support/memory.h>
#include <ktrbas/support/sync.h>

extern "C" {
astring* p_gIPCPathName = nullptr;
astring* p_gIPCINIPathFileName = nullptr;
astring* p_gIPCINISemLockName = nullptr;
}

namespace ktr {

namespace {

// A heap string of exactly the size the format needs, or nullptr.
__attribute__((format(printf, 1, 2))) char* heap_format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length < 0) return nullptr;
  auto* text = static_cast<char*>(SMAllocMem(static_cast<u32>(length) + 1));
  if (text == nullptr) return nullptr;
  // The first vsnprintf used up args, so the list is started again for the pass that writes.
  va_start(args, format);
  std::vsnprintf(text, static_cast<size_t>(length) + 1, format, args);  // NOLINT(cert-err33-c): sized by the first pass
  va_end(args);
  return text;
}

void free_name(astring*& name) {
  SMFreeMem(name);
  name = nullptr;
}

}  // namespace

bool ipc_names_set(const char* vardatapath) {
  ipc_names_clear();
  p_gIPCPathName = heap_format("%s/%s", vardatapath, ".ipc");
  if (p_gIPCPathName != nullptr) p_gIPCINIPathFileName = heap_format("%s/%s", p_gIPCPathName, ".lxsuptIPCini");
  if (p_gIPCINIPathFileName != nullptr) p_gIPCINISemLockName = heap_format("%s%s", p_gIPCINIPathFileName, "Sem");
  // Clearing first left all three null and each step needs the one before, so testing the last
  // name catches a failure at any step.
  if (p_gIPCINISemLockName == nullptr) {
    ipc_names_clear();
    return false;
  }
  return true;
}

void ipc_names_clear() {
  free_name(p_gIPCINISemLockName);
  free_name(p_gIPCINIPathFileName);
  free_name(p_gIPCPathName);
}

}  // namespace ktr

extern "C" {

booln SUPTIPCDetach(void) {
  ktr::ipc_names_clear();
  return TRUE;
}

void OSSyncInfoDetach(void) { SUPTIPCDetach(); }

}  // extern "C"
