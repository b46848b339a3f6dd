// System V semaphore sets as the layer uses them: counting semaphores, events
// and the guard of shared memory segments all rest on these few calls. Only
// the first semaphore of a set carries a value; a set id of 0 stands for "no
// set", so the layer never keeps a set whose id is 0.
#pragma once

#include <sys/types.h>

#include <ktrbas/types.h>

// The largest value the system allows a semaphore to hold.
inline constexpr s32 kSemaphoreValueMax = 0x7FFF;

extern "C" {

// A new set of semaphoreCount semaphores with key (0 for a private set)
// whose first semaphore holds initialValue, stamped as finished; the
// existing set, unchanged, when one has the key already, unless its creator
// never finished it (see semaphore_set_stamp.h): that set is made again. 0 on
// failure; exhausted memory or set slots are reported to the system log.
s32 CreateSemaphore(s32 key, s32 semaphoreCount, s32 initialValue, u32 permissionWord);

}  // extern "C"

namespace ktr {

// The value of the first semaphore, or -1 when the set cannot be read.
s32 semaphore_value(s32 id);

// Adds delta (which may be negative) to the first semaphore in one step,
// never blocking; with undo the system reverses it when the process ends.
// 0, KTR_BUFFER_TOO_SMALL when the value would pass the system's maximum,
// -1 when the system refuses (the value would drop below 0, no set).
s32 adjust_semaphore(s32 id, s32 delta, bool undo);

}  // namespace ktr
