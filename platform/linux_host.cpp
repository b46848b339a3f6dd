// The real machine: each call is the system call of the same name.
#include <dlfcn.h>
#include <sys/io.h>
#include <sys/ioctl.h>

#include <cstdlib>
#include <new>

#include "platform/host.h"

namespace ktr {

namespace {

class LinuxHost final : public Host {
 public:
  int open(const char* path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
  ssize_t read(int fd, void* buf, size_t count) override { return ::read(fd, buf, count); }
  ssize_t write(int fd, const void* buf, size_t count) override { return ::write(fd, buf, count); }
  ssize_t pread(int fd, void* buf, size_t count, off_t offset) override {
    return ::pread(fd, buf, count, offset);
  }
  ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) override {
    return ::pwrite(fd, buf, count, offset);
  }
  off_t lseek(int fd, off_t offset, int whence) override { return ::lseek(fd, offset, whence); }
  int fsync(int fd) override { return ::fsync(fd); }
  int close(int fd) override { return ::close(fd); }
  int stat(const char* path, struct stat* st) override { return ::stat(path, st); }
  int fstat(int fd, struct stat* st) override { return ::fstat(fd, st); }

  // The locked section starts at the descriptor's current offset, so an earlier lseek() decides
  // what is locked; a len of 0 reaches to the end of the file, however far it grows.
  int lockf(int fd, int cmd, off_t len) override { return ::lockf(fd, cmd, len); }
  int fcntl_lock(int fd, int cmd, struct flock* lock) override { return ::fcntl(fd, cmd, lock); }

  int ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }

  void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) override {
    return ::mmap(addr, length, prot, flags, fd, offset);
  }
  int munmap(void* addr, size_t length) override { return ::munmap(addr, length); }

  // A port instruction issued without the privilege raises a signal instead of returning an error,
  // so this result is the only chance to notice a refusal.
  int iopl(int level) override { return ::iopl(level); }
  uint8_t inb(uint16_t port) override { return ::inb(port); }
  uint16_t inw(uint16_t port) override { return ::inw(port); }
  uint32_t inl(uint16_t port) override { return ::inl(port); }
  // The C library takes the value first and the port second, the reverse of Host. Both are
  // integers, so a wrong order would still compile: outb(0xB0, 0xA0) here becomes ::outb(0xA0,
  // 0xB0).
  void outb(uint16_t port, uint8_t value) override { ::outb(value, port); }
  void outw(uint16_t port, uint16_t value) override { ::outw(value, port); }
  void outl(uint16_t port, uint32_t value) override { ::outl(value, port); }

  int uname(struct utsname* name) override { return ::uname(name); }
  uid_t effective_user() override { return ::geteuid(); }
  long page_size() override { return ::sysconf(_SC_PAGESIZE); }

  // NOLINTNEXTLINE(cert-env33-c): the shutdown commands are constant texts
  int run_command(const char* command) override { return std::system(command); }

  // Failure is a null pointer explained by dlerror(), not by errno.
  void* load_library(const char* name, int flags) override { return ::dlopen(name, flags); }
  void* library_symbol(void* handle, const char* symbol) override { return ::dlsym(handle, symbol); }
  int unload_library(void* handle) override { return ::dlclose(handle); }
};

}  // namespace

Host& linux_host() {
  // Never destroyed: the library's destructor may still reach the machine
  // after static destructors have run.
  alignas(LinuxHost) static unsigned char storage[sizeof(LinuxHost)];
  // The initializer runs once even when several threads make the first call together. Neither the
  // pointer nor the byte array has a destructor to run at exit.
  static LinuxHost* instance = new (storage) LinuxHost();
  return *instance;
}

}  // namespace ktr
