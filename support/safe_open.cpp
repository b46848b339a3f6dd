#include "support/safe_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace ktr {

namespace {

// A name removed between the exclusive creation and the open of the
// existing file is made again, a few times.
constexpr int kCreateAttempts = 8;
// Links followed from one caller's path, as the kernel's own limit.
constexpr int kMaxLinks = 8;

// A descriptor closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Opens name (relative to dirfd) without waiting for the other end of a
// FIFO. With O_CREAT a missing name is made exclusively, so that what
// exists is never taken for a file made here.
int open_name(int dirfd, const char* name, const SafeOpen& how, bool* created) {
  int flags = (how.flags & (O_ACCMODE | O_APPEND)) | O_CLOEXEC;
  if (how.link != FinalLink::kFollow) flags |= O_NOFOLLOW;
  const bool create = (how.flags & O_CREAT) != 0;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    if (create) {
      int fd = ::openat(dirfd, name, flags | O_CREAT | O_EXCL, how.mode);
      if (fd >= 0) {
        *created = true;
        return fd;
      }
      if (errno != EEXIST) return -1;
    }
    int fd = ::openat(dirfd, name, flags | O_NONBLOCK);
    if (fd >= 0 || errno != ENOENT || !create) return fd;
  }
  return -1;
}

// The folder of path (".", "/" or the part before its last "/") into folder,
// and its last name; false (ENAMETOOLONG) when the folder does not fit.
bool split_path(const char* path, char (&folder)[PATH_MAX], const char** name) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::memcpy(folder, ".", 2);
    *name = path;
    return true;
  }
  const auto length = static_cast<size_t>(slash == path ? 1 : slash - path);
  if (length >= sizeof folder) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(folder, path, length);
  folder[length] = '\0';
  *name = slash + 1;
  return true;
}

// The last name of path is a link: follows it, and the links it leads to,
// while root or the process's user made each (another account's link is
// what the kernel's protected links refuse in sticky folders), and opens the
// file at the end as how says. Each link is read through a descriptor of the
// link itself, and its target resolved from the link's own folder, so a name
// swapped meanwhile is looked at again rather than followed unchecked.
int open_through_links(const char* path, const SafeOpen& how, bool* created) {
  char folder[PATH_MAX];
  char target[PATH_MAX];
  const char* name = nullptr;
  if (!split_path(path, folder, &name)) return -1;
  Descriptor dir(::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return -1;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    Descriptor link(::openat(dir.get(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (link.get() < 0) return -1;
    struct stat st;
    if (::fstat(link.get(), &st) != 0) return -1;
    if (S_ISLNK(st.st_mode)) {
      if (!is_root_or_self(st.st_uid)) {
        errno = ELOOP;
        return -1;
      }
      const ssize_t length = ::readlinkat(link.get(), "", target, sizeof target - 1);
      if (length < 0) return -1;
      target[length] = '\0';
      if (!split_path(target, folder, &name)) return -1;
      if (std::strchr(target, '/') != nullptr) {
        dir.reset(::openat(dir.get(), folder, O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() < 0) return -1;
      }
    }
    // Not a link (any more): the name is opened as it is now.
    const int fd = open_name(dir.get(), name, how, created);
    if (fd >= 0 || errno != ELOOP) return fd;
  }
  errno = ELOOP;
  return -1;
}

}  // namespace

bool is_root_or_self(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

bool passes_check(int fd, FileCheck check) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  bool ok = S_ISREG(st.st_mode);
  // A second link would make a write here a write into another file.
  if (check != FileCheck::kRead) ok = ok && st.st_nlink == 1;
  if (check == FileCheck::kOwnWrite) ok = ok && is_root_or_self(st.st_uid);
  if (!ok) errno = EPERM;
  return ok;
}

int open_checked(const char* path, const SafeOpen& how, bool* created) {
  bool made = false;
  if (created != nullptr) *created = false;
  int fd = open_name(AT_FDCWD, path, how, &made);
  if (fd < 0 && errno == ELOOP && how.link == FinalLink::kRootOrSelf) fd = open_through_links(path, how, &made);
  if (fd < 0) return -1;
  if (!made) {
    const int flags = passes_check(fd, how.check) ? ::fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
  }
  if (created != nullptr) *created = made;
  return fd;
}

}  // namespace ktr
