// The sign a creator leaves on a semaphore set once it has given the set its
// value, and how a later creator knows a set whose creator never did.
//
// The system makes a set with every value at 0 and records no creator
// process; the creator gives the set its value in a second step. A creator
// killed between the two leaves a set that would hold its name for good,
// with a value no creator chose. So a creator, right after giving the value,
// makes one operation that changes nothing: it stamps the set's
// last-operation time. Every later take or release stamps it too. A set
// without that time that is older than a creator could take to finish was
// abandoned half made.
#pragma once

#include <ctime>

#include <ktrbas/types.h>

namespace ktr {

// How long a creator may take from making a set to stamping it.
inline constexpr time_t kSemaphoreSetUpSeconds = 2;

// Makes the operation that changes nothing on set id. False when the
// system refuses it (the set is gone).
bool stamp_semaphore_set(s32 id);

enum class SemaphoreSetStanding {
  kFinished,   // stamped: its creator finished, or some process used it since
  kBeingMade,  // not stamped yet, and younger than a creator may take
  kAbandoned,  // not stamped, and older: its creator never finished it
  kGone,       // no such set (any more)
};

// What set id is, by its last-operation time and its age.
SemaphoreSetStanding semaphore_set_standing(s32 id);

inline bool semaphore_set_abandoned(s32 id) { return semaphore_set_standing(id) == SemaphoreSetStanding::kAbandoned; }

}  // namespace ktr

namespace ktr::test {

// The clock the age of a set is judged by, in seconds of the system's
// wall-clock time (the time the system stamps sets with); nullptr puts back
// the system's own.
using SemaphoreSetClock = time_t (*)();
void set_semaphore_set_clock(SemaphoreSetClock clock);

}  // namespace ktr::test
