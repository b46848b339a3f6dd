// A test Host for the support layer: the real machine's system calls
// (made here, not through the library's Linux host), except that every path
// opened or examined through the Host is taken below a private root directory
// (so "/etc/zureg.ini" is root + "/etc/zureg.ini"), the kernel's name can be
// chosen, and record-lock calls can be made to fail. Installed for the
// lifetime of the object; the host in use before comes back after it.
#pragma once

#include <string>

#include "platform/host.h"

namespace ktr::testkit {

class RootedHost final : public Host {
 public:
  explicit RootedHost(std::string root);
  ~RootedHost() override;
  RootedHost(const RootedHost&) = delete;
  RootedHost& operator=(const RootedHost&) = delete;

  void set_kernel(const std::string& sysname, const std::string& release);
  void fail_uname(bool fail) { failUname_ = fail; }
  void fail_record_locks(bool fail) { failLocks_ = fail; }
  // The record-lock requests seen, as "R", "W" or "U" (F_RDLCK, F_WRLCK, F_UNLCK).
  const std::string& lock_log() const { return lockLog_; }

  int open(const char* path, int flags, mode_t mode) override;
  ssize_t read(int fd, void* buf, size_t count) override { return ::read(fd, buf, count); }
  ssize_t write(int fd, const void* buf, size_t count) override { return ::write(fd, buf, count); }
  ssize_t pread(int fd, void* buf, size_t count, off_t offset) override { return ::pread(fd, buf, count, offset); }
  ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) override {
    return ::pwrite(fd, buf, count, offset);
  }
  off_t lseek(int fd, off_t offset, int whence) override { return ::lseek(fd, offset, whence); }
  int fsync(int fd) override { return ::fsync(fd); }
  int close(int fd) override { return ::close(fd); }
  int stat(const char* path, struct stat* st) override;
  int lockf(int fd, int cmd, off_t len) override;
  int fcntl_lock(int fd, int cmd, struct flock* lock) override;
  int ioctl(int, unsigned long, void*) override { return -1; }
  void* mmap(void*, size_t, int, int, int, off_t) override { return MAP_FAILED; }
  int munmap(void*, size_t) override { return -1; }
  int iopl(int) override { return -1; }
  uint8_t inb(uint16_t) override { return 0xFF; }
  uint16_t inw(uint16_t) override { return 0xFFFF; }
  uint32_t inl(uint16_t) override { return 0xFFFFFFFFu; }
  void outb(uint16_t, uint8_t) override {}
  void outw(uint16_t, uint16_t) override {}
  void outl(uint16_t, uint32_t) override {}
  int uname(struct utsname* name) override;
  long page_size() override { return ::sysconf(_SC_PAGESIZE); }
  int run_command(const char*) override { return -1; }
  void* load_library(const char* name, int flags) override;
  void* library_symbol(void* handle, const char* symbol) override;
  int unload_library(void* handle) override;

 private:
  std::string rooted(const char* path) const;
  Host* previous_;
  std::string root_;
  std::string sysname_ = "Linux";
  std::string release_ = "6.1.0-test";
  bool failUname_ = false;
  bool failLocks_ = false;
  std::string lockLog_;
};

}  // namespace ktr::testkit
