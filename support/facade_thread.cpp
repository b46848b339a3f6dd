// The facade of the thread calls.
#include <ktrbas/support/thread.h>

extern "C" {

// Hands each thread call to its OS counterpart with the same arguments and returns the result as
// it is, so a handle works with the calls of either layer.
void* SMThreadStart(OSThreadFunction function, void* argument) { return OSThreadStart(function, argument); }
s32 SMThreadStartAndRelease(OSThreadFunction function, void* argument) {
  return OSThreadStartAndRelease(function, argument);
}
s32 SMThreadStop(void* handle) { return OSThreadStop(handle); }
s32 SMThreadKill(void* handle) { return OSThreadKill(handle); }
u32 SMThreadGetID(void) { return OSThreadGetID(); }
s32 SMThreadYield(void) { return OSThreadYield(); }


}  // extern "C"
