// Commands 10 and 11: a range of CMOS bytes read into or written from the
// caller's buffer, one CMOS request per byte.
#include <unistd.h>

#include "device/cmos_read_failures.h"
#include "firmware/cmos_command.h"
#include "firmware/smbios_command_block.h"

namespace ktr::fw {
namespace {

constexpr u16 kRtcIndexPort = 0x70;
constexpr u8 kRtcLastClockOffset = 9;
constexpr u8 kRtcStatusA = 0x0A;
constexpr u8 kUpdateInProgress = 0x80;
constexpr int kClockReads = 5;
constexpr useconds_t kClockWaitMicroseconds = 1000;

// Waits while the clock is updating its time bytes, so that a read or write
// of them is not torn. Status register A is only read.
void wait_for_clock(u16 indexPort, u16 dataPort) {
  for (int read = 0; read < kClockReads; ++read) {
    u8 statusA = 0;
    cmos_read(indexPort, dataPort, kRtcStatusA, statusA);
    if ((statusA & kUpdateInProgress) == 0) return;
    usleep(kClockWaitMicroseconds);
  }
  usleep(kClockWaitMicroseconds);
}

}  // namespace

s32 command_cmos_range(CommandBlock& block) {
  bool write = block.command() == SMBIOS_CMD_CMOS_WRITE_RANGE;
  u16 indexPort = block.load16(8);
  u16 dataPort = block.load16(10);
  u32 first = block.load8(12);
  u32 last = block.load8(13);
  u8* buffer = block.pointer(16);
  if (first > last) return 0;
  if (buffer == nullptr) return KTR_INVALID_PARAMETER;
  CMOSRequest request = {};
  request.function = write ? CMOS_FUNCTION_WRITE : CMOS_FUNCTION_READ;
  request.indexPort = indexPort;
  request.dataPort = dataPort;
  for (u32 offset = first; offset <= last; ++offset) {
    if (offset <= kRtcLastClockOffset && indexPort == kRtcIndexPort) wait_for_clock(indexPort, dataPort);
    request.cmosOffset = static_cast<u8>(offset);
    if (write) request.value = *buffer;
    // A port access that failed inside the byte read leaves the request's
    // status at 0 and the byte at 0xFF: a range read that met one fails
    // like one whose request failed, instead of handing out the 0xFF.
    const u32 failuresBefore = ktr::cmos_read_failures();
    if (CMOSCmd(&request, &request) != 0 || request.commandStatus != 0) return KTR_RANGE_ACCESS_FAILED;
    if (!write && ktr::cmos_read_failures() != failuresBefore) return KTR_RANGE_ACCESS_FAILED;
    if (!write) *buffer = request.value;
    ++buffer;
  }
  return 0;
}

}  // namespace ktr::fw
