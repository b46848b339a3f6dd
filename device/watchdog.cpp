// APMWriteWDAction: the watchdog commands an action record asks for.
#include <ktrbas/device/apm.h>

#include "device/apm_fixed_commands.h"

namespace {

constexpr u32 kActionField = 2;
constexpr u8 kDisable = 0x08;
constexpr u8 kArmWith20 = 0x04;
constexpr u8 kArmWith0 = 0x02;

// Byte 4 enables, bytes 5-6 (u16) carry the period.
s32 watchdog(u8 enable, u8 period) {
  const u8 arguments[] = {enable, period, 0};
  return ktr::apm::run_fixed(ktr::apm::kWatchdogCommand, arguments, sizeof arguments);
}

}  // namespace

extern "C" {

s32 APMWriteWDAction(u8* record) {
  if (record == nullptr) return -1;
  u8 action = record[kActionField];
  s32 result = 0;
  if (action == 0 || (action & kDisable) != 0) result = watchdog(0, 0);
  if ((action & kArmWith20) != 0) result |= watchdog(1, 20);
  if ((action & kArmWith0) != 0) result |= watchdog(1, 0);
  return result;
}

}  // extern "C"
