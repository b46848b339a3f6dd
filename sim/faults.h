// Faults a test arms on the simulated machine: a refused open, a short read
// or write, an interrupted call, a refused iopl, a failed mmap, a refused
// record lock ... Each is armed for one kind of call on one path (or on
// every path), and fires once or on every matching call until cleared.
// Safe to use from several threads.
#pragma once

#include <cerrno>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "sim/sim_mutex.h"

namespace ktr::sim {

// The calls a fault can be armed on. read and write cover the positioned
// forms too; lock covers lockf and fcntl record locks.
enum class Call { open, read, write, lseek, fsync, close, stat, lock, ioctl, mmap, iopl, uname, run_command, load_library };

enum class Repeat { once, always };

// What a fired fault does to the call: fail it with an error, or cut its
// transfer to at most limit bytes.
struct FaultEffect {
  int error = 0;
  std::optional<size_t> limit;
};

class Faults {
 public:
  Faults() = default;
  Faults(const Faults&) = delete;
  Faults& operator=(const Faults&) = delete;

  // The call fails with error. An empty path matches every path, and calls
  // that have none (iopl, uname ...).
  Faults& fail(Call call, std::string_view path, int error, Repeat repeat = Repeat::once);
  Faults& fail_open(std::string_view path, int error, Repeat repeat = Repeat::once);
  // The read or write transfers at most limit bytes.
  Faults& short_read(std::string_view path, size_t limit, Repeat repeat = Repeat::once);
  Faults& short_write(std::string_view path, size_t limit, Repeat repeat = Repeat::once);
  // The call fails with EINTR, as if a signal had arrived.
  Faults& interrupt(Call call, std::string_view path, Repeat repeat = Repeat::once);
  // Raising the I/O privilege level is refused (lowering never is).
  Faults& refuse_iopl(int error = EPERM, Repeat repeat = Repeat::once);
  Faults& fail_mmap(std::string_view path, int error = EPERM, Repeat repeat = Repeat::once);
  // A record lock is refused as if another process held it: F_GETLK reports
  // a write lock of another process on the range, lockf's F_TEST fails with
  // EACCES, and taking the lock fails with error (a blocking request too,
  // instead of waiting for ever).
  Faults& refuse_lock(std::string_view path, int error = EAGAIN, Repeat repeat = Repeat::once);

  // The effect of the first armed fault matching the call, which a one-shot
  // fault spends; nothing when none matches.
  std::optional<FaultEffect> take(Call call, std::string_view path);

  // How many faults have fired since the last clear().
  size_t fired() const;
  // Faults still armed (persistent ones stay armed).
  size_t armed() const;
  void clear();

 private:
  struct Armed {
    Call call;
    std::string path;
    FaultEffect effect;
    Repeat repeat;
  };
  Faults& arm(Call call, std::string_view path, FaultEffect effect, Repeat repeat);

  mutable Mutex mutex_;
  std::vector<Armed> armed_;
  size_t fired_ = 0;
};

}  // namespace ktr::sim
