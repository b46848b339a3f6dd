#include "eventlog/log_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/safe_open.h"

namespace {

constexpr int kMaxPieces = 8;

}  // namespace

namespace ktr {

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool LogFile::open(const char* path, int flags, u32 mode) {
  // Only a regular file of this process's user or root with one link is
  // written: a link, hard link or FIFO planted in the log folder is refused
  // before anything is written or chmod-ed, and a FIFO cannot make it wait.
  const SafeOpen how = {O_RDWR | O_CREAT | flags, 0600, FileCheck::kOwnWrite, FinalLink::kRefuse};
  fd_ = open_checked(path, how, nullptr);
  if (fd_ < 0) return false;
  // Root's file opened by another user keeps its mode; ours gets exactly
  // what was asked.
  (void)::fchmod(fd_, static_cast<mode_t>(mode));
  return true;
}

bool LogFile::size(u64* size) const {
  struct stat st;
  if (::fstat(fd_, &st) != 0 || st.st_size < 0) return false;
  *size = static_cast<u64>(st.st_size);
  return true;
}

s32 LogFile::write(const iovec* pieces, int count, s64 offset) const {
  if (count <= 0 || count > kMaxPieces) return KTR_WRITE_FAILED;
  iovec rest[kMaxPieces];
  for (int i = 0; i < count; ++i) rest[i] = pieces[i];
  int first = 0;
  while (first < count) {
    ssize_t n = offset < 0 ? ::writev(fd_, rest + first, count - first)
                           : ::pwritev(fd_, rest + first, count - first, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return KTR_WRITE_FAILED;
    if (offset >= 0) offset += n;
    // Skip what the system took.
    auto left = static_cast<size_t>(n);
    while (first < count && left >= rest[first].iov_len) left -= rest[first++].iov_len;
    if (first < count) {
      // A piece taken in part resumes at its first unwritten byte: with pieces of 10 and 20 bytes
      // and 15 written, the second moves on by 5 and has 15 left.
      rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + left;
      rest[first].iov_len -= left;
    }
  }
  return KTR_SUCCESS;
}

}  // namespace ktr
