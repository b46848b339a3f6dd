// Reference ticks: wall-clock milliseconds since 1970, -1 for no value.
#include <ktrbas/support/attach.h>

#include <sys/time.h>

#include <cstdint>

namespace {
constexpr s64 kNoTicks = -1;
}

extern "C" {

s64 OSRefTicksGet(void) {
  struct timeval now;
  if (gettimeofday(&now, nullptr) != 0) return kNoTicks;
  // (seconds + microseconds / 10^6) * 1000, truncated toward zero, without
  // the rounding error a floating-point sum would add.
  return static_cast<s64>(now.tv_sec) * 1000 + static_cast<s64>(now.tv_usec) / 1000;
}

booln SUPTMiscRefTicksIsValid(s64 ticks) { return ticks != kNoTicks ? TRUE : FALSE; }

s64 SUPTMiscRefTicksDiff(s64 start, s64 end) {
  if (end <= start) return 0;
  // Unsigned arithmetic: far-apart values must not overflow a signed difference.
  u64 difference = static_cast<u64>(end) - static_cast<u64>(start);
  return difference > static_cast<u64>(INT64_MAX) ? INT64_MAX : static_cast<s64>(difference);
}

booln SUPTMiscRefTicksDiffCheckTimer(s64 start, s64 now, s64 timeout, s64* elapsedOut, booln* pastLimitOut,
                                     booln* timedOutOut) {
  if (start == kNoTicks || now == kNoTicks) return FALSE;
  s64 elapsed = SUPTMiscRefTicksDiff(start, now);
  booln pastLimit;
  booln timedOut;
  if (timeout != kNoTicks) {
    pastLimit = timedOut = (elapsed > timeout) ? TRUE : FALSE;
  } else {
    pastLimit = (elapsed > 0) ? TRUE : FALSE;
    timedOut = FALSE;
  }
  if (elapsedOut != nullptr) *elapsedOut = elapsed;
  if (pastLimitOut != nullptr) *pastLimitOut = pastLimit;
  if (timedOutOut != nullptr) *timedOutOut = timedOut;
  return TRUE;
}

}  // extern "C"
