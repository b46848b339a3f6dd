// Short busy waits measured in reads of port 0x80, and elapsed whole seconds
// between two calls on a caller's time record.
#include <sys/time.h>

#include <ktrbas/device/memport.h>

#include <cstddef>

static_assert(sizeof(ElapsedTimeRecord) == 20);
static_assert(offsetof(ElapsedTimeRecord, previousMs) == 8 && offsetof(ElapsedTimeRecord, elapsedSecs) == 16);

namespace {

// The POST code port: reading it has no effect and takes about a microsecond.
constexpr u16 kDelayPort = 0x80;
constexpr u32 kShortestWaitLimit = 4;
constexpr u32 kStallPerTry = 4;

}  // namespace

extern "C" {

void StallExecutionProcessor(u32 count) {
  for (u32 i = 0; i < count; ++i) (void)U8PortRead(kDelayPort);
}

s32 ShortWaitForPortValue(u32 limit, u32, u32 port, u8 mask, u8 value, u32* longestWait) {
  if (limit < kShortestWaitLimit) limit = kShortestWaitLimit;
  u32 waited = 0;
  do {
    if ((U8PortRead(static_cast<u16>(port)) & mask) == value) {
      if (longestWait != nullptr && waited > *longestWait) *longestWait = waited;
      return 0;
    }
    StallExecutionProcessor(kStallPerTry);
    waited += kStallPerTry;
  } while (waited < limit);
  return KTR_TIMED_OUT;
}

s64 GetElapsedTimeInSecs(ElapsedTimeRecord* record) {
  if (record == nullptr) return 0;
  struct timeval now_tv;
  gettimeofday(&now_tv, nullptr);
  auto now = static_cast<s64>((static_cast<double>(now_tv.tv_sec) + static_cast<double>(now_tv.tv_usec) * 0.000001) *
                              1000.0);
  s64 elapsed = (now - record->previousMs) / 1000;
  record->currentMs = now;
  record->previousMs = now;
  record->elapsedSecs = static_cast<u32>(elapsed);
  return elapsed;
}

}  // extern "C"
