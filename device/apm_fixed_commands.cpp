/*
 * Builds a command in a zeroed local buffer and sends it through APMCommand; callers get only the
 * status, not the buffer.
 */
#include "device/apm_fixed_commands.h"

#include <ktrbas/device/apm.h>

#include <cstring>

namespace ktr::apm {

namespace {
constexpr u32 kFirstArgument = 4;
}

s32 run_fixed(u8 code, const u8* arguments, u32 count) {
  u8 command[APM_COMMAND_BUFFER_SIZE] = {};
  command[0] = code;
  if (count > 0) std::memcpy(command + kFirstArgument, arguments, count);
  return APMCommand(command, sizeof command);
}

}  // namespace ktr::apm
