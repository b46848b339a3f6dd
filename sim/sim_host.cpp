#include "sim/sim_host.h"

#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "sim/dev_mem_file.h"
#include "sim/dev_port_file.h"
#include "sim/sim_path.h"

namespace ktr::sim {

namespace {

// The holder a refused F_GETLK reports: some other process.
constexpr pid_t kOtherProcess = 1;

// POSIX lets a lock held by another process be reported with either of these two errors, so both
// count as a refusal.
bool is_refusal(int error) { return error == EAGAIN || error == EACCES; }

// Takes a positive errno; callers holding a kernel-style result negate it first, so -EBADF is
// passed as EBADF.
int fail(int error) {
  errno = error;
  return -1;
}

// [start, end) of a lock of len bytes from start, as lockf and fcntl count
// them: 0 runs to the end of the file, a negative length runs backwards.
bool lock_range(off_t start, off_t len, off_t* from, off_t* to) {
  // With start known to be non-negative, the sums below can't overflow in the backward case, and
  // the forward case needs just one check.
  if (start < 0) return false;
  if (len == 0) {
    *from = start;
    *to = kLockToEnd;
  } else if (len > 0) {
    // Compared by subtraction because start + len itself could overflow off_t.
    if (start > kLockToEnd - len) return false;
    *from = start;
    *to = start + len;
  } else {
    // A backward range ends just before start: start 100 with len -20 gives [80, 100), while start
    // 10 with len -20 would begin before the file and is refused.
    if (start + len < 0) return false;
    *from = start + len;
    *to = start;
  }
  return true;
}

}  // namespace

SimHost::SimHost() : effective_user_(::geteuid()) {
  files_.add("/dev/mem", std::make_shared<DevMemFile>(memory_));
  files_.add("/dev/port", std::make_shared<DevPortFile>(ports_));
  // A mapping of "/dev/mem" shows the memory as it is now, as the kernel's
  // does, however long it is kept.
  memory_.on_change([this](uint64_t address, uint64_t length) { mappings_.refresh_memory(address, length); });
}

SimHost::~SimHost() { memory_.on_change(nullptr); }

std::vector<PortAccess> SimHost::unprivileged_port_accesses() const {
  std::lock_guard lock(unprivileged_mutex_);
  return unprivileged_;
}

// Runs a real system call unless an injected error comes first. The caller supplies the failure
// value because mmap reports MAP_FAILED where the others give -1; errno is already set by
// fault_on. No count is passed, so a limit has no effect here.
template <typename Result, typename Real>
Result SimHost::on_real(int fd, Call call, Result failure, Real real) {
  auto path = path_of_real(fd);
  if (fault_on(call, path ? &*path : nullptr, nullptr)) return failure;
  return real();
}

// True means the call must fail, with errno set. A limit without an error shortens the caller's
// count and lets the call go on: a limit of 10 turns a 512-byte read into a 10-byte one. An error
// wins over a limit.
bool SimHost::fault_on(Call call, const std::string* path, size_t* count) {
  auto effect = faults_.take(call, path ? *path : std::string());
  if (!effect) return false;
  if (effect->error != 0) {
    errno = effect->error;
    return true;
  }
  if (effect->limit && count && *count > *effect->limit) *count = *effect->limit;
  return false;
}

// Simulated nodes are tried first, then simulated directories, then redirects. A path that matches
// none ends in ENOENT and is not looked up on the real file system.
int SimHost::open(const char* path, int flags, mode_t mode) {
  if (path == nullptr) return fail(EFAULT);
  auto canonical = canonical_path(path);
  if (!canonical) return fail(ENOENT);
  if (fault_on(Call::open, &*canonical, nullptr)) return -1;
  int access = flags & O_ACCMODE;
  if (auto node = files_.find(*canonical)) {
    // O_ACCMODE is the mask itself, with both access bits set, and matches none of the three modes
    // that check_open is asked about.
    if (access == O_ACCMODE) return fail(EINVAL);
    if ((flags & O_CREAT) && (flags & O_EXCL)) return fail(EEXIST);
    if (flags & O_DIRECTORY) return fail(ENOTDIR);
    if (int refused = node->file->check_open(access); refused < 0) return fail(-refused);
    // Truncation waits until check_open has agreed, so a refused open leaves the contents alone.
    // With O_RDONLY the flag is ignored.
    if ((flags & O_TRUNC) && access != O_RDONLY) {
      if (int truncated = node->file->truncate(); truncated < 0) return fail(-truncated);
    }
    int fd = descriptors_.open(*node, *canonical, flags);
    return fd < 0 ? fail(-fd) : fd;
  }
  if (files_.is_directory(*canonical)) return fail(EISDIR);
  if (auto real = files_.redirect(*canonical)) {
    int fd = ::open(real->c_str(), flags, mode);
    // The simulated path is remembered, not the real one, so faults on later calls are looked up
    // under the name the program opened.
    if (fd >= 0) descriptors_.track_real(fd, *canonical);
    return fd;
  }
  return fail(ENOENT);
}

// Shared by read, write, pread and pwrite. A null at means the descriptor's own offset is used and
// moved; otherwise the transfer happens at *at and that offset stays put.
ssize_t SimHost::transfer(int fd, Call call, void* buf, size_t count, const off_t* at) {
  bool reading = call == Call::read;
  std::shared_ptr<OpenFile> file = descriptors_.find(fd);
  if (!file) {
    auto path = path_of_real(fd);
    // Passing count lets an injected limit shorten real transfers as well.
    if (fault_on(call, path ? &*path : nullptr, &count)) return -1;
    if (reading) return at ? ::pread(fd, buf, count, *at) : ::read(fd, buf, count);
    return at ? ::pwrite(fd, buf, count, *at) : ::write(fd, buf, count);
  }
  // The access mode and position are checked before faults_ is asked, so a call that is invalid
  // anyway fails with its own error.
  if (reading ? !file->readable() : !file->writable()) return fail(EBADF);
  if (at && *at < 0) return fail(EINVAL);
  if (fault_on(call, &file->path, &count)) return -1;
  SimFile& sim = *file->node.file;
  // Bytes changed through a shared mapping have to go back to the file first, or the read would
  // return the old ones.
  if (reading) mappings_.flush(&sim);
  // Held across the transfer, so two threads using one descriptor can't both start from the same
  // offset.
  std::lock_guard lock(file->mutex);
  off_t offset = at ? *at : (!reading && (file->flags & O_APPEND)) ? sim.size() : file->offset;
  ssize_t done = reading ? sim.read_at(buf, count, offset) : sim.write_at(buf, count, offset);
  if (done < 0) return fail(static_cast<int>(-done));
  // Moves by what was really transferred. With O_APPEND, 20 bytes written to a 100-byte file land
  // at 100 and leave the offset at 120, wherever it stood before. A failed transfer has returned
  // already and moves nothing.
  if (!at) file->offset = offset + done;
  return done;
}

ssize_t SimHost::read(int fd, void* buf, size_t count) { return transfer(fd, Call::read, buf, count, nullptr); }

// The cast just fits the shared signature; on the write path the buffer is handed on to functions
// that take it as const.
ssize_t SimHost::write(int fd, const void* buf, size_t count) {
  return transfer(fd, Call::write, const_cast<void*>(buf), count, nullptr);
}

ssize_t SimHost::pread(int fd, void* buf, size_t count, off_t offset) {
  return transfer(fd, Call::read, buf, count, &offset);
}

ssize_t SimHost::pwrite(int fd, const void* buf, size_t count, off_t offset) {
  return transfer(fd, Call::write, const_cast<void*>(buf), count, &offset);
}

off_t SimHost::lseek(int fd, off_t offset, int whence) {
  std::shared_ptr<OpenFile> file = descriptors_.find(fd);
  if (!file) return on_real(fd, Call::lseek, off_t{-1}, [&] { return ::lseek(fd, offset, whence); });
  if (fault_on(Call::lseek, &file->path, nullptr)) return -1;
  std::lock_guard lock(file->mutex);
  off_t base;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = file->offset; break;
    case SEEK_END: base = file->node.file->size(); break;
    default: return fail(EINVAL);
  }
  // Tested before adding, since signed overflow is undefined. The target isn't compared with the
  // size, so seeking past the end is allowed.
  if (offset > 0 && base > kLockToEnd - offset) return fail(EOVERFLOW);
  off_t target = base + offset;
  if (target < 0) return fail(EINVAL);
  file->offset = target;
  return target;
}

int SimHost::fsync(int fd) {
  std::shared_ptr<OpenFile> file = descriptors_.find(fd);
  if (!file) return on_real(fd, Call::fsync, -1, [&] { return ::fsync(fd); });
  if (fault_on(Call::fsync, &file->path, nullptr)) return -1;
  int synced = file->node.file->fsync();
  return synced < 0 ? fail(-synced) : 0;
}

int SimHost::close(int fd) {
  std::shared_ptr<OpenFile> file = descriptors_.release(fd);
  if (!file) {
    // As in the kernel, the descriptor is gone even when close reports an error.
    auto path = path_of_real(fd);
    // Forgotten before the real close: once closed, the number can be handed out again at once,
    // and forgetting it later could drop the entry of a newer file. The path is fetched earlier
    // because the entry is needed for it.
    descriptors_.forget_real(fd);
    int closed = ::close(fd);
    if (fault_on(Call::close, path ? &*path : nullptr, nullptr)) return -1;
    return closed;
  }
  // Closing any descriptor of a file drops all the process's record locks on it.
  file->node.locks->release_all();
  if (fault_on(Call::close, &file->path, nullptr)) return -1;
  return 0;
}

namespace {

void describe(SimFile& file, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_mode = file.mode();
  st->st_uid = file.owner();
  st->st_size = file.size();
  st->st_rdev = file.rdev();
  st->st_nlink = 1;
  st->st_blksize = 4096;
}

}  // namespace

int SimHost::stat(const char* path, struct stat* st) {
  if (path == nullptr || st == nullptr) return fail(EFAULT);
  auto canonical = canonical_path(path);
  if (!canonical) return fail(ENOENT);
  if (fault_on(Call::stat, &*canonical, nullptr)) return -1;
  if (auto node = files_.find(*canonical)) {
    describe(*node->file, st);
  } else if (files_.is_directory(*canonical)) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
  } else if (auto real = files_.redirect(*canonical)) {
    if (::stat(real->c_str(), st) != 0) return -1;
  } else {
    return fail(ENOENT);
  }
  files_.apply_ownership(*canonical, *st);
  return 0;
}

int SimHost::fstat(int fd, struct stat* st) {
  if (st == nullptr) return fail(EFAULT);
  std::shared_ptr<OpenFile> file = descriptors_.find(fd);
  if (!file) {
    auto path = path_of_real(fd);
    if (fault_on(Call::stat, path ? &*path : nullptr, nullptr)) return -1;
    if (::fstat(fd, st) != 0) return -1;
    if (path) files_.apply_ownership(*path, *st);
    return 0;
  }
  if (fault_on(Call::stat, &file->path, nullptr)) return -1;
  describe(*file->node.file, st);
  files_.apply_ownership(file->path, *st);
  return 0;
}

// As in the kernel, a read lock needs a readable descriptor and a write lock a writable one;
// unlocking needs neither. Conflicts with other processes aren't decided here but come from
// injected effects in the callers.
int SimHost::set_record_lock(OpenFile& file, off_t start, off_t end, short type) {
  if ((type == F_RDLCK && !file.readable()) || (type == F_WRLCK && !file.writable())) return fail(EBADF);
  file.node.locks->set(start, end, type);
  return 0;
}

int SimHost::lockf(int fd, int cmd, off_t len) {
  std::shared_ptr<OpenFile> file = descriptors_.find(fd);
  if (!file) return on_real(fd, Call::lock, -1, [&] { return ::lockf(fd, cmd, len); });
  if (cmd != F_LOCK && cmd != F_TLOCK && cmd != F_ULOCK && cmd != F_TEST) return fail(EINVAL);
  off_t from, to;
  {
    std::lock_guard lock(file->mutex);
    // lockf counts from the current offset, which is read under the file's mutex because a
    // transfer may be moving it.
    if (!lock_range(file->offset, len, &from, &to)) return fail(EINVAL);
  }
  // Taken directly instead of through fault_on, because F_TEST has to translate the error before
  // errno is set.
  auto effect = faults_.take(Call::lock, file->path);
  if (cmd == F_TEST) {
    // This process's own locks never make the test fail; only a refusal does.
    if (effect && effect->error != 0) return fail(is_refusal(effect->error) ? EACCES : effect->error);
    return 0;
  }
  // Nothing waits here: F_LOCK returns an injected refusal at once, just as F_TLOCK does.
  if (effect && effect->error != 0) return fail(effect->error);
  // lockf has no shared locks, so both locking commands set a write lock and fail with EBADF on a
  // read-only descriptor.
  return set_record_lock(*file, from, to, cmd == F_ULOCK ? F_UNLCK : F_WRLCK);
}

int SimHost::fcntl_lock(int fd, int cmd, struct flock* lock) {
  std::shared_ptr<OpenFile> file = descriptors_.find(fd);
  if (!file) return on_real(fd, Call::lock, -1, [&] { return ::fcntl(fd, cmd, lock); });
  if (cmd != F_GETLK && cmd != F_SETLK && cmd != F_SETLKW) return fail(EINVAL);
  if (lock == nullptr) return fail(EFAULT);
  if (lock->l_type != F_RDLCK && lock->l_type != F_WRLCK && lock->l_type != F_UNLCK) return fail(EINVAL);
  off_t base;
  switch (lock->l_whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: {
      std::lock_guard guard(file->mutex);
      base = file->offset;
      break;
    }
    case SEEK_END: base = file->node.file->size(); break;
    default: return fail(EINVAL);
  }
  if (lock->l_start > 0 && base > kLockToEnd - lock->l_start) return fail(EOVERFLOW);
  off_t from, to;
  // With SEEK_END on a 1000-byte file, l_start -100 and l_len 0 give the range from 900 to the
  // end, however far the file grows.
  if (!lock_range(base + lock->l_start, lock->l_len, &from, &to)) return fail(EINVAL);
  auto effect = faults_.take(Call::lock, file->path);
  if (cmd == F_GETLK) {
    if (effect && effect->error != 0) {
      if (!is_refusal(effect->error)) return fail(effect->error);
      // A refusal shows as a write lock some other process holds on the range.
      lock->l_type = F_WRLCK;
      // from is already absolute, so the reply must say SEEK_SET whatever whence the caller used.
      lock->l_whence = SEEK_SET;
      lock->l_start = from;
      // struct flock writes "to the end" as length 0, so the internal end marker must not leak out
      // as a huge length.
      lock->l_len = to == kLockToEnd ? 0 : to - from;
      lock->l_pid = kOtherProcess;
      return 0;
    }
    // The process's own locks never conflict, so without a refusal the range is free. The other
    // fields stay as the caller set them, as fcntl does.
    lock->l_type = F_UNLCK;
    return 0;
  }
  if (effect && effect->error != 0) return fail(effect->error);
  return set_record_lock(*file, from, to, lock->l_type);
}

int SimHost::ioctl(int fd, unsigned long request, void* arg) {
  std::shared_ptr<OpenFile> file = descriptors_.find(fd);
  if (!file) return on_real(fd, Call::ioctl, -1, [&] { return ::ioctl(fd, request, arg); });
  if (fault_on(Call::ioctl, &file->path, nullptr)) return -1;
  int result = file->node.file->ioctl(request, arg);
  return result < 0 ? fail(-result) : result;
}

void* SimHost::mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  std::shared_ptr<OpenFile> file = descriptors_.find(fd);
  if (!file) return on_real(fd, Call::mmap, MAP_FAILED, [&] { return ::mmap(addr, length, prot, flags, fd, offset); });
  int type = flags & MAP_TYPE;
  int error = 0;
  // Ruling out a page size of zero or less before the remainder is taken avoids a division by
  // zero.
  long page = page_size();
  // NOLINTNEXTLINE(bugprone-branch-clone): bad arguments and unsupported kinds are separate rules
  if (length == 0 || offset < 0 || page <= 0 || offset % page != 0) {
    error = EINVAL;
  } else if ((type != MAP_SHARED && type != MAP_PRIVATE) || (flags & MAP_FIXED)) {
    error = EINVAL;
  } else if (!file->readable() || ((prot & PROT_WRITE) && type == MAP_SHARED && !file->writable())) {
    // A mapping is filled by reading, so even a write-only use needs a readable descriptor.
    // Writing needs a writable one just for MAP_SHARED, whose changes go back to the file; private
    // changes stay in the copy.
    error = EACCES;
  } else if (!file->node.file->mappable()) {
    error = ENODEV;
  } else if (fault_on(Call::mmap, &file->path, nullptr)) {
    // fault_on has set errno itself, so this case skips the shared error exit below.
    return MAP_FAILED;
  }
  if (error != 0) {
    errno = error;
    return MAP_FAILED;
  }
  // The new mapping copies the file's bytes, so changes pending in older mappings must be written
  // back first.
  mappings_.flush(file->node.file.get());
  void* mapped = mappings_.map(file->node.file, length, prot, flags, offset, &error);
  if (mapped == MAP_FAILED) errno = error;
  return mapped;
}

int SimHost::munmap(void* addr, size_t length) {
  int result = 0;
  // unmap returns whether it handled the range; result then carries 0 or a negated errno.
  // Otherwise the address goes to the real munmap.
  if (mappings_.unmap(addr, length, &result)) return result < 0 ? fail(-result) : 0;
  return ::munmap(addr, length);
}

int SimHost::iopl(int level) {
  if (level < 0 || level > 3) return fail(EINVAL);
  // Only raising the level needs the privilege a refusal takes away.
  if (level > iopl_level_.load() && fault_on(Call::iopl, nullptr, nullptr)) return -1;
  iopl_level_.store(level);
  return 0;
}

// Width is in bytes. Level 3 is what user code needs for port instructions, so levels 1 and 2
// still count as unprivileged: the read is logged and gets the floating value, with no device
// touched.
uint32_t SimHost::port_in(uint16_t port, unsigned width) {
  if (iopl_level_.load() < 3) {
    uint32_t floating = floating_value(width);
    std::lock_guard lock(unprivileged_mutex_);
    unprivileged_.push_back({port, width, PortDirection::read, floating, PortPath::instruction});
    return floating;
  }
  return ports_.read(port, width, PortPath::instruction);
}

// Without level 3 the write is dropped, but its value is kept in the log.
void SimHost::port_out(uint16_t port, unsigned width, uint32_t value) {
  if (iopl_level_.load() < 3) {
    std::lock_guard lock(unprivileged_mutex_);
    unprivileged_.push_back({port, width, PortDirection::write, value, PortPath::instruction});
    return;
  }
  ports_.write(port, width, value, PortPath::instruction);
}

uint8_t SimHost::inb(uint16_t port) { return static_cast<uint8_t>(port_in(port, 1)); }
uint16_t SimHost::inw(uint16_t port) { return static_cast<uint16_t>(port_in(port, 2)); }
uint32_t SimHost::inl(uint16_t port) { return port_in(port, 4); }
void SimHost::outb(uint16_t port, uint8_t value) { port_out(port, 1, value); }
void SimHost::outw(uint16_t port, uint16_t value) { port_out(port, 2, value); }
void SimHost::outl(uint16_t port, uint32_t value) { port_out(port, 4, value); }

int SimHost::uname(struct utsname* name) {
  if (name == nullptr) return fail(EFAULT);
  if (fault_on(Call::uname, nullptr, nullptr)) return -1;
  kernel_.fill(*name);
  return 0;
}

int SimHost::run_command(const char* command) {
  // system(3) gives -1 when no child could be made.
  if (fault_on(Call::run_command, nullptr, nullptr)) return -1;
  return commands_.run(command);
}

void* SimHost::load_library(const char* name, int) {
  // A std::string can't be built from null, so a null name is looked up as an empty one, while
  // load still receives the pointer as given.
  std::string key = name ? name : "";
  if (fault_on(Call::load_library, &key, nullptr)) return nullptr;
  return libraries_.load(name);
}

void* SimHost::library_symbol(void* handle, const char* symbol) { return libraries_.symbol(handle, symbol); }

int SimHost::unload_library(void* handle) { return libraries_.unload(handle); }

}  // namespace ktr::sim
