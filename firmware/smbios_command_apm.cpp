// Commands 30 to 37: APM functions through sub-function 2, on a request of
// the library's own or on the caller's buffer (header and data).
#include "firmware/smbios_command_block.h"
#include "firmware/smbios_request.h"

namespace ktr::fw {
namespace {

// Bytes of the APM command buffer after the request header.
constexpr u32 kApmFunction = 0;
constexpr u32 kApmCompletion = 1;
constexpr u32 kApmReserved = 2;
constexpr u32 kApmArgument = 4;
constexpr u32 kApmByteCount = 6;
constexpr u32 kApmRequestSize = kHeaderSize + 4;  // header, function, completion, two reserved bytes

// The outcome of an APM request: the request's status, or -1 when the
// handler reported a completion code other than 0.
s32 apm_outcome(s32 requestStatus, const u8* data) {
  if (requestStatus != 0) return requestStatus;
  return data[kApmCompletion] == 0 ? 0 : -1;
}

void prepare(u8* data, u8 function) {
  data[kApmFunction] = function;
  data[kApmReserved] = 0;
  data[kApmReserved + 1] = 0;
}

s32 apm_81(CommandBlock& block) {
  StackRequest<84> request;
  prepare(request.data(), 0x81);
  s32 status = request.send(sub::kApmCommand, kApmRequestSize, sizeof request.bytes);
  const u8* data = request.data();
  if (status != 0 || data[kApmCompletion] != 0) {
    block.store16(8, 0);
    return 0;
  }
  block.store16(8, 1);
  block.store8(10, data[12]);
  block.store8(11, data[13]);
  block.store16(12, request::load16(data, 14));
  block.store32(14, request::load32(data, 16));
  block.store32(18, request::load32(data, 20));
  block.store32(22, kApmRequestSize);
  return 0;
}

// Commands 31, 32 and 37 send the caller's buffer, whose length the block
// gives; the request path reads and writes that many bytes of it.
s32 apm_caller_buffer(CommandBlock& block, u8 function) {
  u32 length = block.load32(8);
  u8* buffer = block.pointer(12);
  if (buffer == nullptr || length < kApmRequestSize) return KTR_INVALID_PARAMETER;
  u8* data = buffer + kHeaderSize;
  u32 inSize = kApmRequestSize;
  u32 outSize = length;
  if (function == 0x83) {
    // The byte count lies inside the data only when the length reaches it.
    constexpr u32 kCountCovered = kHeaderSize + kApmByteCount + 1;
    constexpr u32 kLongestChecked = 58;
    if (length <= kLongestChecked && (length < kCountCovered || length < kApmRequestSize + data[kApmByteCount])) {
      return KTR_INVALID_PARAMETER;
    }
    inSize = length;
    outSize = kApmRequestSize;
  }
  prepare(data, function);
  s32 status = SMBIOSVCmd(sub::kApmCommand, buffer, inSize, outSize);
  return apm_outcome(status, data);
}

// Functions 4, 5, 6 and 8 on a request of the library's own; 5 and 8 return
// one byte, 6 takes one.
s32 apm_short(CommandBlock& block, u8 function) {
  StackRequest<kApmRequestSize + 1> request;
  u8* data = request.data();
  prepare(data, function);
  u32 inSize = kApmRequestSize;
  u32 outSize = kApmRequestSize;
  if (function == 5 || function == 8) outSize += 1;
  if (function == 6) {
    data[kApmArgument] = block.load8(8);
    inSize += 1;
  }
  s32 status = apm_outcome(request.send(sub::kApmCommand, inSize, outSize), data);
  if (status == 0 && (function == 5 || function == 8)) block.store8(8, data[kApmArgument]);
  return status;
}

}  // namespace

s32 command_apm(CommandBlock& block) {
  switch (block.command()) {
    case SMBIOS_CMD_APM_81: return apm_81(block);
    case SMBIOS_CMD_APM_82: return apm_caller_buffer(block, 0x82);
    case SMBIOS_CMD_APM_83: return apm_caller_buffer(block, 0x83);
    case SMBIOS_CMD_APM_4: return apm_short(block, 4);
    case SMBIOS_CMD_APM_5: return apm_short(block, 5);
    case SMBIOS_CMD_APM_6: return apm_short(block, 6);
    case SMBIOS_CMD_APM_8: return apm_short(block, 8);
    case SMBIOS_CMD_APM_87: return apm_caller_buffer(block, 0x87);
    default: return KTR_NOT_SUPPORTED;
  }
}

}  // namespace ktr::fw
