// The record locks one process holds on one simulated file. A process never
// conflicts with its own locks: a new lock replaces the process's locks on
// the range it covers, as in the kernel, and unlocking splits them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <vector>
#include "sim/sim_mutex.h"

namespace ktr::sim {

struct LockRange {
  off_t start;
  off_t end;  // one past the last byte; kLockToEnd for "to the end of the file, however long"
  short type;  // F_RDLCK or F_WRLCK
  bool operator==(const LockRange&) const = default;
};

inline constexpr off_t kLockToEnd = INT64_MAX;

class RecordLocks {
 public:
  // Sets F_RDLCK or F_WRLCK on [start, end), or removes locks with F_UNLCK.
  void set(off_t start, off_t end, short type);
  void release_all();
  std::vector<LockRange> held() const;
  // The type of the lock on a byte, or F_UNLCK.
  short type_at(off_t offset) const;

 private:
  mutable Mutex mutex_;
  std::vector<LockRange> ranges_;  // in order of start, not overlapping
};

}  // namespace ktr::sim
