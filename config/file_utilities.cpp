// Small file services of the writer and the log files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <ktrbas/ini/writer.h>

#include "config/ini_format.h"
#include "support/safe_open.h"

extern "C" {

s32 DelFile(const astring* path) {
  if (path == nullptr) return KTR_FAILED;
  return ::unlink(path) == 0 ? KTR_SUCCESS : KTR_FAILED;
}

s32 CreateDir(const astring* path) {
  if (path == nullptr) return KTR_FAILED;
  if (::mkdir(path, ktr::ini::kDirectoryMode) == 0) return KTR_SUCCESS;
  // Another process may have made it in the meantime; only its absence fails.
  struct stat st;
  return ::stat(path, &st) == 0 ? KTR_SUCCESS : KTR_FAILED;
}

s32 DelDir(const astring* path) {
  if (path == nullptr) return KTR_FAILED;
  if (::rmdir(path) == 0) return KTR_SUCCESS;
  switch (errno) {
    case ENOTEMPTY:
    case EEXIST: return KTR_WRONG_KIND;
    case ENOENT: return KTR_NOT_FOUND;
    default: return KTR_FAILED;
  }
}

u32 GetStreamFileSize(FILE* stream) {
  if (stream == nullptr) return 0xFFFFFFFFu;
  off_t here = ::ftello(stream);
  if (here < 0 || ::fseeko(stream, 0, SEEK_END) != 0) return 0xFFFFFFFFu;
  off_t end = ::ftello(stream);
  bool back = ::fseeko(stream, here, SEEK_SET) == 0;
  if (end < 0 || !back || end > 0xFFFFFFFEll) return 0xFFFFFFFFu;
  return static_cast<u32>(end);
}

s32 GetSizeOfFile(const astring* path, u32* size) {
  if (path == nullptr || size == nullptr) return KTR_FAILED;
  *size = 0;
  // Looked at without a lock before a log is appended to: a FIFO planted at
  // the name must not make the open wait for a writer.
  int fd = ktr::open_checked(path, {O_RDONLY, 0, ktr::FileCheck::kRead, ktr::FinalLink::kFollow}, nullptr);
  if (fd < 0) return KTR_FAILED;
  FILE* stream = ::fdopen(fd, "rb");
  if (stream == nullptr) {
    ::close(fd);
    return KTR_FAILED;
  }
  u32 bytes = GetStreamFileSize(stream);
  std::fclose(stream);  // NOLINT(cert-err33-c): read-only stream, nothing to lose on close
  if (bytes == 0xFFFFFFFFu) return KTR_FAILED;
  *size = bytes;
  return KTR_SUCCESS;
}

u32 GetFilePermissions(const astring* path, u32 defaultMode, u32 flags) {
  struct stat st;
  if (path == nullptr || ::stat(path, &st) != 0) return defaultMode;
  // Execute and set-ID bits are never inherited; the sticky bit only on request.
  return static_cast<u32>(st.st_mode) & ((flags & 1u) != 0 ? 01666u : 0666u);
}

}  // extern "C"
