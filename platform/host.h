// The one door to the machine's kernel interfaces.
//
// Library code reaches kernel files (/dev, /sys, /proc), the fixed system
// paths of the platform and of the suite's system configuration
// ("/etc/zureg.ini", the fallback registration files, install.ini), record
// locks on them, ioctl, mmap of /dev/mem, the I/O privilege level and port
// instructions, the kernel's name and the page size only through host().
// Files a caller names (an INI path, a log path, an image file) are opened
// directly, not through here.
//
// The calls keep the POSIX shapes and conventions: -1 (or MAP_FAILED) with
// errno set on failure. The Linux implementation is the default; tests and
// the demo install a simulated server with set_host(), which the shared
// library does not export.
#pragma once

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace ktr {

class Host {
 public:
  virtual ~Host() = default;

  // Kernel files and fixed system paths.
  virtual int open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t read(int fd, void* buf, size_t count) = 0;
  virtual ssize_t write(int fd, const void* buf, size_t count) = 0;
  virtual ssize_t pread(int fd, void* buf, size_t count, off_t offset) = 0;
  virtual ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) = 0;
  virtual off_t lseek(int fd, off_t offset, int whence) = 0;
  virtual int fsync(int fd) = 0;
  virtual int close(int fd) = 0;
  // Existence and kind of a fixed path (stat(2)), and of an open descriptor
  // (fstat(2)): its kind, owner and permission bits.
  virtual int stat(const char* path, struct stat* st) = 0;
  virtual int fstat(int fd, struct stat* st) = 0;

  // Record locks: lockf(3), and fcntl(2) with F_GETLK, F_SETLK or F_SETLKW.
  virtual int lockf(int fd, int cmd, off_t len) = 0;
  virtual int fcntl_lock(int fd, int cmd, struct flock* lock) = 0;

  virtual int ioctl(int fd, unsigned long request, void* arg) = 0;

  // Mapping physical memory through a /dev/mem descriptor.
  virtual void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) = 0;
  virtual int munmap(void* addr, size_t length) = 0;

  // The process's I/O privilege level and the processor's port instructions.
  // A port instruction is only issued while the level is raised.
  virtual int iopl(int level) = 0;
  virtual uint8_t inb(uint16_t port) = 0;
  virtual uint16_t inw(uint16_t port) = 0;
  virtual uint32_t inl(uint16_t port) = 0;
  virtual void outb(uint16_t port, uint8_t value) = 0;
  virtual void outw(uint16_t port, uint16_t value) = 0;
  virtual void outl(uint16_t port, uint32_t value) = 0;

  // The kernel's identification and the page size.
  virtual int uname(struct utsname* name) = 0;
  // The process's effective user (geteuid(2)): a root process trusts only
  // system configuration that no other account can change.
  virtual uid_t effective_user() = 0;
  virtual long page_size() = 0;

  // A shell command of the platform (system(3)), such as a shutdown.
  virtual int run_command(const char* command) = 0;

  // The platform's own libraries outside this system (dlopen(3) and friends).
  virtual void* load_library(const char* name, int flags) = 0;
  virtual void* library_symbol(void* handle, const char* symbol) = 0;
  virtual int unload_library(void* handle) = 0;
};

// The machine in use: the Linux host unless set_host() installed another.
Host& host();

// Installs a host (a simulated server); nullptr restores the Linux host.
// The caller keeps ownership and keeps it alive while installed.
void set_host(Host* replacement);

// The real machine.
Host& linux_host();

}  // namespace ktr
