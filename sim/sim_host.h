// The simulated server: a Host that tests and the demo install in place of
// the real machine, so library code runs against modelled hardware.
//
//   ktr::sim::SimHost machine;                       // /dev/mem and /dev/port are there
//   machine.memory().place(0xF0000, entry_point);     // bytes at a physical address
//   machine.ports().set_value(0x71, 0x26);            // a port that reads as a value
//   machine.files().add_text("/sys/firmware/efi/systab", "SMBIOS=0xE0000\n");
//   machine.files().set_root(temp.path());            // real files for "/etc/zureg.ini" ...
//   machine.kernel() = ktr::sim::KernelIdentity::vmkernel();
//   machine.faults().fail_open("/dev/mem", EACCES);   // the next open is refused
//   ktr::sim::InstalledHost installed(machine);       // host() is the machine until scope end
//
// A path the machine neither models nor finds under its root does not exist
// (ENOENT): the simulation never reaches the real /dev, /sys or /proc. Calls
// on descriptors it did not make (those of files under the root) are passed
// to the kernel, so real record locks work on them across processes.
//
// Configure the machine before the code under test runs; the parts lock
// themselves, but the kernel identity is a plain record. A forked child gets
// its own copy of the machine: what it changes, the parent does not see
// (real files under the root are shared, as on a real machine).
//
// Simulated descriptors hold reserved /dev/null numbers, so they are only
// good for calls through the host: a stdio stream made with fdopen() on one
// reads nothing. Code reading a kernel file buffers host().read itself.
//
// Port instructions reach the port space only while the I/O privilege level
// is raised to 3; an instruction issued below that is recorded (see
// unprivileged_port_accesses) and does nothing, where the real processor
// would have raised a fault.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host.h"
#include "sim/command_log.h"
#include "sim/descriptor_table.h"
#include "sim/faults.h"
#include "sim/file_table.h"
#include "sim/kernel_identity.h"
#include "sim/library_table.h"
#include "sim/mapping_table.h"
#include "sim/memory_image.h"
#include "sim/port_space.h"
#include "sim/sim_mutex.h"

namespace ktr::sim {

class SimHost final : public Host {
 public:
  // A machine with "/dev/mem" over memory() and "/dev/port" over ports().
  SimHost();
  ~SimHost() override;
  SimHost(const SimHost&) = delete;
  SimHost& operator=(const SimHost&) = delete;

  MemoryImage& memory() { return memory_; }
  PortSpace& ports() { return ports_; }
  FileTable& files() { return files_; }
  KernelIdentity& kernel() { return kernel_; }
  Faults& faults() { return faults_; }
  CommandLog& commands() { return commands_; }
  LibraryTable& libraries() { return libraries_; }

  int iopl_level() const { return iopl_level_.load(); }
  // The effective user the machine reports for the process: the test's own
  // until a test makes the process root (0) or another account.
  void set_effective_user(uid_t user) { effective_user_.store(user); }
  // Port instructions issued while the I/O privilege level was below 3.
  std::vector<PortAccess> unprivileged_port_accesses() const;
  // Simulated descriptors still open (a leak check for tests).
  size_t open_descriptors() const { return descriptors_.open_count(); }
  // Simulated mappings not yet unmapped.
  size_t live_mappings() const { return mappings_.count(); }
  // Writes the changes made through writable shared mappings back now.
  void flush_mappings() { mappings_.flush(); }

  int open(const char* path, int flags, mode_t mode) override;
  ssize_t read(int fd, void* buf, size_t count) override;
  ssize_t write(int fd, const void* buf, size_t count) override;
  ssize_t pread(int fd, void* buf, size_t count, off_t offset) override;
  ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) override;
  off_t lseek(int fd, off_t offset, int whence) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int stat(const char* path, struct stat* st) override;
  // Faults armed for Call::stat on a path apply to fstat of its descriptors too.
  int fstat(int fd, struct stat* st) override;

  int lockf(int fd, int cmd, off_t len) override;
  int fcntl_lock(int fd, int cmd, struct flock* lock) override;

  int ioctl(int fd, unsigned long request, void* arg) override;

  void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) override;
  int munmap(void* addr, size_t length) override;

  int iopl(int level) override;
  uint8_t inb(uint16_t port) override;
  uint16_t inw(uint16_t port) override;
  uint32_t inl(uint16_t port) override;
  void outb(uint16_t port, uint8_t value) override;
  void outw(uint16_t port, uint16_t value) override;
  void outl(uint16_t port, uint32_t value) override;

  int uname(struct utsname* name) override;
  long page_size() override { return kernel_.page_size; }
  uid_t effective_user() override { return effective_user_.load(); }

  int run_command(const char* command) override;

  void* load_library(const char* name, int flags) override;
  void* library_symbol(void* handle, const char* symbol) override;
  int unload_library(void* handle) override;

 private:
  // The fault armed for a call on a descriptor's file, applied: true when
  // the call fails (errno set); a short transfer cuts *count.
  bool fault_on(Call call, const std::string* path, size_t* count);
  std::optional<std::string> path_of_real(int fd) const { return descriptors_.real_path(fd); }
  // A call on a descriptor the machine did not make: the fault armed on its
  // file, or the kernel's answer.
  template <typename Result, typename Real>
  Result on_real(int fd, Call call, Result failure, Real real);
  ssize_t transfer(int fd, Call call, void* buf, size_t count, const off_t* at);
  int set_record_lock(OpenFile& file, off_t start, off_t end, short type);
  uint32_t port_in(uint16_t port, unsigned width);
  void port_out(uint16_t port, unsigned width, uint32_t value);

  MemoryImage memory_;
  PortSpace ports_;
  FileTable files_;
  KernelIdentity kernel_;
  Faults faults_;
  CommandLog commands_;
  LibraryTable libraries_;
  DescriptorTable descriptors_;
  MappingTable mappings_;
  std::atomic<int> iopl_level_{0};
  std::atomic<uid_t> effective_user_;
  mutable Mutex unprivileged_mutex_;
  std::vector<PortAccess> unprivileged_;
};

}  // namespace ktr::sim
