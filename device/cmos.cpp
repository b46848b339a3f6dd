// CMOS bytes through an index/data port pair.
//
// The index port keeps the register other code selected; it is put back
// afterwards unless it had the NMI-disable or the high bit set. On the RTC's
// own pair (0x70/0x71) the access ends by reading status register C, which
// acknowledges a pending RTC interrupt that selecting other registers could
// otherwise leave latched; index 0x0C then stays selected.
#include <ktrbas/device/memport.h>

#include "device/cmos_read_failures.h"
#include "device/port_io.h"

namespace {

constexpr u32 kFirstCmosPort = 0x70;
constexpr u32 kLastCmosPort = 0x79;
constexpr u16 kRtcIndexPort = 0x70;
constexpr u16 kRtcDataPort = 0x71;
constexpr u8 kRtcStatusC = 0x0C;
constexpr u8 kIndexNotRestored = 0xC0;  // bit 7 (NMI disable) or bit 6

thread_local u32 failedReads = 0;

bool is_cmos_port(u32 port) { return port >= kFirstCmosPort && port <= kLastCmosPort; }

enum class CmosOp { read, write };

s32 cmos_access(u8 offset, u8* value, u32 index_port, u32 data_port, CmosOp op) {
  // The range is checked on the full argument: 0x10070 is not the RTC.
  if (!is_cmos_port(index_port) || !is_cmos_port(data_port)) return -1;
  auto index = static_cast<u16>(index_port);
  auto data = static_cast<u16>(data_port);
  u8 previous = U8PortRead(index);
  s32 selected = U8PortWrite(index, offset);
  if (op == CmosOp::read) {
    // As U8PortRead: a failed read gives all ones. It is counted, not
    // reported: the result stays 0 for the callers of the byte read.
    u8 byte = 0xFF;
    s32 read = ktr::port_access(data, 1, ktr::PortOp::read, &byte);
    *value = byte;
    if (selected != 0 || read != 0) ++failedReads;
  } else {
    U8PortWrite(data, *value);
  }
  if (index == kRtcIndexPort && data == kRtcDataPort) {
    U8PortWrite(kRtcIndexPort, kRtcStatusC);
    (void)U8PortRead(kRtcDataPort);
  } else if ((previous & kIndexNotRestored) == 0) {
    U8PortWrite(index, previous);
  }
  return 0;
}

}  // namespace

u32 ktr::cmos_read_failures() { return failedReads; }

extern "C" {

s32 CMOSByteRead(u8 cmosOffset, u8* value, u32 indexPort, u32 dataPort) {
  if (value == nullptr) return -1;
  return cmos_access(cmosOffset, value, indexPort, dataPort, CmosOp::read);
}

s32 CMOSByteWrite(u8 cmosOffset, u8 value, u32 indexPort, u32 dataPort) {
  return cmos_access(cmosOffset, &value, indexPort, dataPort, CmosOp::write);
}

}  // extern "C"
