/*
 * Makes itself the process's host when constructed and passes file, lock and library calls to the
 * system, moving absolute paths below its root. Switches make locks and uname fail without
 * reaching the system. Nested hosts must end in reverse order, since each puts back the one it
 * found.
 */
#include "testkit/suptframe_root_host.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

namespace ktr::testkit {

// previous_ is taken before set_host(this) replaces the current host.
RootedHost::RootedHost(std::string root) : previous_(&host()), root_(std::move(root)) { set_host(this); }

// Puts back the host that was in use, so that hosts may nest.
RootedHost::~RootedHost() { set_host(previous_ == &linux_host() ? nullptr : previous_); }

void RootedHost::set_kernel(const std::string& sysname, const std::string& release) {
  sysname_ = sysname;
  release_ = release;
}

std::string RootedHost::rooted(const char* path) const {
  if (path == nullptr) return std::string();
  // A relative path is left to the working directory and does not enter the root.
  return path[0] == '/' ? root_ + path : std::string(path);
}

int RootedHost::open(const char* path, int flags, mode_t mode) {
  // Refused here because rooted() would make it an empty path, which fails with ENOENT rather than
  // EFAULT.
  if (path == nullptr) {
    errno = EFAULT;
    return -1;
  }
  return ::open(rooted(path).c_str(), flags, mode);
}

int RootedHost::stat(const char* path, struct stat* st) {
  if (path == nullptr) {
    errno = EFAULT;
    return -1;
  }
  return ::stat(rooted(path).c_str(), st);
}

int RootedHost::lockf(int fd, int cmd, off_t len) {
  if (failLocks_) {
    errno = ENOLCK;
    return -1;
  }
  return ::lockf(fd, cmd, len);
}

int RootedHost::fcntl_lock(int fd, int cmd, struct flock* lock) {
  // Logged before the failure switch is looked at, so refused requests appear too.
  if (lock != nullptr) lockLog_ += lock->l_type == F_RDLCK ? "R" : lock->l_type == F_WRLCK ? "W" : "U";
  if (failLocks_) {
    errno = ENOLCK;
    return -1;
  }
  return ::fcntl(fd, cmd, lock);
}

int RootedHost::uname(struct utsname* name) {
  if (failUname_) {
    errno = EFAULT;
    return -1;
  }
  // Zeroing first and copying at most size - 1 bytes keeps each field terminated; longer names are
  // cut.
  std::memset(name, 0, sizeof *name);
  std::strncpy(name->sysname, sysname_.c_str(), sizeof name->sysname - 1);
  std::strncpy(name->release, release_.c_str(), sizeof name->release - 1);
  std::strncpy(name->nodename, "testhost", sizeof name->nodename - 1);
  return 0;
}

void* RootedHost::load_library(const char* name, int flags) { return ::dlopen(name, flags); }

void* RootedHost::library_symbol(void* handle, const char* symbol) { return ::dlsym(handle, symbol); }

int RootedHost::unload_library(void* handle) { return ::dlclose(handle); }

}  // namespace ktr::testkit
