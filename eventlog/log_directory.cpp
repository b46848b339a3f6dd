// The folder that holds a log.
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/ini/writer.h>

#include <cstring>

#include "eventlog/log_limits.h"
#include "support/heap_block.h"

extern "C" {

s32 CreateLogDir(const astring* path) {
  if (path == nullptr) return KTR_BAD_ARGUMENT;
  const char* slash = std::strrchr(path, '/');
  // No folder, or the root: nothing to make.
  if (slash == nullptr || slash == path) return KTR_SUCCESS;
  const size_t length = static_cast<size_t>(slash - path);
  // A folder name that does not fit the log path buffers cannot hold a log.
  if (length >= ktr::kLogPathMax) return KTR_FAILED;
  ktr::HeapBlock<char> directory;
  if (!directory.allocate(ktr::kLogPathMax)) return KTR_OUT_OF_MEMORY;
  std::memcpy(directory.get(), path, length);
  directory[static_cast<u32>(length)] = '\0';
  return CreateDir(directory.get()) == KTR_SUCCESS ? KTR_SUCCESS : KTR_FAILED;
}

}  // extern "C"
