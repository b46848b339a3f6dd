// A test Host for the support layer: the real machine, except that every path
// opened or examined through the Host is taken below a private root directory
// (so "/etc/zureg.ini" is root + "/etc/zureg.ini"), the kernel's name can be
// chosen, and record-lock calls can be made to fail. Installed for the
// lifetime of the object.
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
  ssize_t read(int fd, void* buf, size_t count) override { return base_.read(fd, buf, count); }
  ssize_t write(int fd, const void* buf, size_t count) override { return base_.write(fd, buf, count); }
  ssize_t pread(int fd, void* buf, size_t count, off_t offset) override { return base_.pread(fd, buf, count, offset); }
  ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) override {
    return base_.pwrite(fd, buf, count, offset);
  }
  off_t lseek(int fd, off_t offset, int whence) override { return base_.lseek(fd, offset, whence); }
  int fsync(int fd) override { return base_.fsync(fd); }
  int close(int fd) override { return base_.close(fd); }
  int stat(const char* path, struct stat* st) override;
  int lockf(int fd, int cmd, off_t len) override;
  int fcntl_lock(int fd, int cmd, struct flock* lock) override;
  int ioctl(int fd, unsigned long request, void* arg) override { return base_.ioctl(fd, request, arg); }
  void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) override {
    return base_.mmap(addr, length, prot, flags, fd, offset);
  }
  int munmap(void* addr, size_t length) override { return base_.munmap(addr, length); }
  int iopl(int) override { return -1; }
  uint8_t inb(uint16_t) override { return 0xFF; }
  uint16_t inw(uint16_t) override { return 0xFFFF; }
  uint32_t inl(uint16_t) override { return 0xFFFFFFFFu; }
  void outb(uint16_t, uint8_t) override {}
  void outw(uint16_t, uint16_t) override {}
  void outl(uint16_t, uint32_t) override {}
  int uname(struct utsname* name) override;
  long page_size() override { return base_.page_size(); }
  int run_command(const char*) override { return -1; }
  void* load_library(const char* name, int flags) override { return base_.load_library(name, flags); }
  void* library_symbol(void* handle, const char* symbol) override { return base_.library_symbol(handle, symbol); }
  int unload_library(void* handle) override { return base_.unload_library(handle); }

 private:
  std::string rooted(const char* path) const;
  Host& base_;
  std::string root_;
  std::string sysname_ = "Linux";
  std::string release_ = "6.1.0-test";
  bool failUname_ = false;
  bool failLocks_ = false;
  std::string lockLog_;
};

}  // namespace ktr::testkit
