// APMHostControl and the capability query APMInitializeQuery.
#include <ktrbas/device/apm.h>
#include <ktrbas/device/memport.h>

#include "device/apm_fixed_commands.h"

namespace {

constexpr u32 kControlField = 1;
constexpr u8 kControlWith0 = 0x02;
constexpr u8 kControlWith20 = 0x04;
constexpr u8 kKeyboardReset = 0x08;

// The keyboard controller's command port and its reset pulse.
constexpr u16 kKeyboardControllerPort = 0x64;
constexpr u8 kResetPulse = 0xFE;

// Bytes 4-5 (u16) carry the argument.
s32 host_control(u8 argument) {
  // Low byte first, so 20 goes out as the bytes 20 and 0.
  const u8 arguments[] = {argument, 0};
  return ktr::apm::run_fixed(ktr::apm::kHostControlCommand, arguments, sizeof arguments);
}

}  // namespace

extern "C" {

// One action per call, tested in the order 0x02, 0x04, 0x08: a control byte of 0x06 sends argument
// 0 and drops 0x04. The byte is cleared before the action, so a failed command does not stay
// pending. With none of the three bits set the record is unchanged.
s32 APMHostControl(u8* record) {
  if (record == nullptr) return -1;
  u8 control = record[kControlField];
  if ((control & kControlWith0) != 0) {
    record[kControlField] = 0;
    return host_control(0);
  }
  if ((control & kControlWith20) != 0) {
    record[kControlField] = 0;
    return host_control(20);
  }
  if ((control & kKeyboardReset) != 0) {
    record[kControlField] = 0;
    U8PortWrite(kKeyboardControllerPort, kResetPulse);
    return 0;
  }
  return -1;
}

// Other bits keep the caller's value, so the word must be initialised before the call.
s32 APMInitializeQuery(u32* capabilities) {
  if (capabilities == nullptr) return -1;
  if (ktr::apm::run_fixed(ktr::apm::kCapabilityQuery, nullptr, 0) == 0) {
    *capabilities |= APM_CAPABILITY_BIT;
    return 0;
  }
  *capabilities &= ~APM_CAPABILITY_BIT;
  return KTR_NOT_PRESENT;
}

}  // extern "C"
