// Setting, adding and deleting keys and deleting sections, under the path's
// exclusive file lock.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <ktrbas/ini/writer.h>

#include "config/ini_backup.h"
#include "config/ini_format.h"
#include "config/ini_path_lock.h"
#include "config/ini_rewrite.h"
#include "config/ini_temporary_name.h"
#include "config/ini_work_paths.h"
#include "support/heap_block.h"

namespace {

// The format has no escaping: a name or value that holds a byte of the
// format's structure would be read back as other sections, keys or comments.
bool storable_section(const char* section) { return std::strpbrk(section, "]\n") == nullptr; }

bool storable_key(const char* key) {
  return std::strpbrk(key, "=\n") == nullptr && std::strchr(" \t#;[", key[0]) == nullptr;
}

bool storable_value(const char* value) { return std::strchr(value, '\n') == nullptr; }

}  // namespace

extern "C" s32 WriteINIFileValue_astring(const astring* section, const astring* key, const astring* value,
                                         u32 valueSize, const astring* path, booln wait) {
  using namespace ktr::ini;
  if (path == nullptr || section == nullptr || path[0] == '\0') return KTR_INVALID_PARAMETER;
  if (strnlen(section, kNameBufferSize) + 1 > kNameBufferSize) return KTR_INVALID_PARAMETER;
  if (key != nullptr && strnlen(key, kNameBufferSize) + 1 > kNameBufferSize) return KTR_INVALID_PARAMETER;
  if (!storable_section(section) || (key != nullptr && key[0] != '\0' && !storable_key(key))) {
    return KTR_INVALID_PARAMETER;
  }
  if (value != nullptr) {
    if (valueSize > kMaxValueSize || strnlen(value, valueSize) + 1 != valueSize) return KTR_INI_TYPE_MISMATCH;
    if (!storable_value(value)) return KTR_INI_TYPE_MISMATCH;
  } else if (valueSize != 0) {
    return KTR_INI_TYPE_MISMATCH;
  }

  size_t pathLength = std::strlen(path);
  u32 workSize = work_buffer_size(pathLength);
  ktr::HeapBlock<char> directory;
  ktr::HeapBlock<char> tmpPath;
  ktr::HeapBlock<char> tmpName;
  if (!directory.allocate(workSize) || !tmpPath.allocate(workSize) || !tmpName.allocate(workSize)) {
    return KTR_OUT_OF_MEMORY;
  }
  if (!split_directory(path, directory.get())) return KTR_INVALID_PARAMETER;
  if (std::strcmp(directory.get(), ".") != 0 && CreateDir(directory.get()) != KTR_SUCCESS) return KTR_FAILED;

  PathLock lock;
  s32 status = lock.acquire(path, kLockExclusive, wait);
  if (status != KTR_SUCCESS) return status;
  if (recover_backup(path) == KTR_OUT_OF_MEMORY) return KTR_OUT_OF_MEMORY;

  struct stat st;
  if (::stat(path, &st) != 0) return AppendValue(section, key, value, path);
  u32 nameSize = workSize;
  int tmpFd = -1;
  if (create_temporary_file(directory.get(), tmpName.get(), &nameSize, &tmpFd) != KTR_SUCCESS) return KTR_FAILED;
  // NOLINTNEXTLINE(cert-err33-c): workSize holds the directory, / and a name of at most 19 bytes
  std::snprintf(tmpPath.get(), workSize, "%s/%s", directory.get(), tmpName.get());
  // The file made for the rewrite is written through its own descriptor: a
  // name swapped meanwhile in a shared folder is never opened.
  status = update_value_through(section, key, value, path, tmpPath.get(), tmpFd);
  // A rewrite that stopped before its temporary file was moved into place
  // leaves nothing behind.
  if (status != KTR_SUCCESS) ::unlink(tmpPath.get());
  return status;
}
