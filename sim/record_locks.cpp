/*
 * Keeps the locks as a sorted list without overlaps, rebuilding it for a change under the mutex
 * that the queries also take.
 */
#include "sim/record_locks.h"

#include <fcntl.h>

#include <algorithm>

namespace ktr::sim {

void RecordLocks::set(off_t start, off_t end, short type) {
  if (start >= end) return;
  std::lock_guard lock(mutex_);
  std::vector<LockRange> kept;
  for (const LockRange& range : ranges_) {
    if (range.end <= start || range.start >= end) {
      kept.push_back(range);
      continue;
    }
    // What sticks out on either side keeps its old type: unlocking [40, 60) inside a lock on [0,
    // 100) leaves [0, 40) and [60, 100).
    if (range.start < start) kept.push_back({range.start, start, range.type});
    if (range.end > end) kept.push_back({end, range.end, range.type});
  }
  if (type != F_UNLCK) kept.push_back({start, end, type});
  // The new range was appended last, so it may belong further forward; the merge below compares
  // neighbours and needs them in order.
  std::sort(kept.begin(), kept.end(), [](const LockRange& a, const LockRange& b) { return a.start < b.start; });
  // Neighbours of one type are one lock, as the kernel merges them.
  ranges_.clear();
  for (const LockRange& range : kept) {
    if (!ranges_.empty() && ranges_.back().end == range.start && ranges_.back().type == range.type) {
      ranges_.back().end = range.end;
    } else {
      ranges_.push_back(range);
    }
  }
}

void RecordLocks::release_all() {
  std::lock_guard lock(mutex_);
  ranges_.clear();
}

std::vector<LockRange> RecordLocks::held() const {
  std::lock_guard lock(mutex_);
  return ranges_;
}

short RecordLocks::type_at(off_t offset) const {
  std::lock_guard lock(mutex_);
  for (const LockRange& range : ranges_) {
    if (range.start <= offset && offset < range.end) return range.type;
  }
  return F_UNLCK;
}

}  // namespace ktr::sim
