// APMCommand: the command goes into the SMI buffer, its physical address into
// four CMOS bytes the firmware reads, and a write to an APM control port
// raises the interrupt. The CMOS bytes and the ports depend on the system ID.
#include <ktrbas/device/apm.h>
#include <ktrbas/device/memport.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "device/apm_context.h"

namespace ktr::apm {
namespace {

constexpr u8 kRaise = 0xA0;
constexpr u8 kSelectHandler = 0xFF;

// How one family of systems is reached.
struct InterruptRoute {
  u16 indexPort;
  u16 dataPort;
  u8 firstOffset;      // A's bytes 0 to 3 go to firstOffset .. firstOffset + 3
  bool selectHandler;  // 0xFF to the read port first
  u16 raisePort;       // receives 0xA0
  u16 readPort;        // read once after the raise
};

constexpr InterruptRoute kRtcRoute = {0x70, 0x71, 0x70, false, 0xB0, 0xB0};
constexpr InterruptRoute kUpperBankRoute = {0x72, 0x73, 0x38, true, 0xB2, 0xB3};
constexpr InterruptRoute kRaiseAtB2Route = {0x70, 0x71, 0x70, false, 0xB2, 0xB0};

constexpr u8 kRtcSystems[] = {0xDA, 0xDF, 0xCE};
constexpr u8 kUpperBankSystems[] = {0xDE, 0x8E};
constexpr u8 kTwoByteIdSystem = 0xFE;
constexpr u16 kRaiseAtB2Systems[] = {0x0165, 0x0166, 0x0167};
constexpr u16 kRtcTwoByteSystems[] = {0x010B, 0x011C, 0x0124, 0x0134, 0x0135, 0x0141, 0x0143};

template <typename T, size_t N>
bool listed(const T (&list)[N], T value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

std::optional<InterruptRoute> route_of(const u8* hostSysInfo) {
  u8 systemId = hostSysInfo[0];
  if (listed(kRtcSystems, systemId)) return kRtcRoute;
  if (listed(kUpperBankSystems, systemId)) return kUpperBankRoute;
  if (systemId != kTwoByteIdSystem) return std::nullopt;
  auto twoByteId = static_cast<u16>(hostSysInfo[2] | hostSysInfo[3] << 8);
  if (listed(kRaiseAtB2Systems, twoByteId)) return kRaiseAtB2Route;
  if (listed(kRtcTwoByteSystems, twoByteId)) return kRtcRoute;
  return std::nullopt;
}

void raise(const InterruptRoute& route, u32 address) {
  for (u32 i = 0; i < 4; ++i) {
    CMOSByteWrite(static_cast<u8>(route.firstOffset + i), static_cast<u8>(address >> (8 * i)), route.indexPort,
                  route.dataPort);
  }
  if (route.selectHandler) U8PortWrite(route.readPort, kSelectHandler);
  U8PortWrite(route.raisePort, kRaise);
  U8PortRead(route.readPort);
}

// The command under the locks.
s32 run_locked(const Context& context, u8* buffer, u32 length) {
  u32 address = APMMemoryWrite(buffer, length);
  // A command that is not in the SMI buffer must not reach the firmware.
  if (address == 0) return KTR_DATA_ERROR;
  std::optional<InterruptRoute> route = route_of(context.hostSysInfo);
  if (!route) return KTR_NOT_SUPPORTED;
  raise(*route, address);
  return APMMemoryRead(buffer, length);
}

}  // namespace
}  // namespace ktr::apm

extern "C" {

s32 APMCommand(u8* buffer, u32 length) {
  ktr::apm::Context* context = ktr::apm::context();
  if (context == nullptr) return -1;
  if (buffer == nullptr || length == 0) return KTR_INVALID_PARAMETER;
  // The long form's head is its first four bytes; a shorter command has no
  // defined data length and is not sent.
  if ((buffer[0] & 0x80) != 0 && length < APM_LONG_FORM_MIN_LENGTH) return KTR_INVALID_PARAMETER;
  if (s32 status = APMLock(context->lock); status != 0) return status;
  s32 status = ktr::apm::run_locked(*context, buffer, length);
  APMUnLock(context->lock);
  return status;
}

}  // extern "C"
