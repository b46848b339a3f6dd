// The model rules that the discovery calls with its own records and with
// the bounds of the firmware copy the texts lie in.
#pragma once

#include <ktrbas/firmware/tables.h>

#include "firmware/firmware_bytes.h"

namespace ktr::fw {

// Tries the model prefixes on the text at the start of the view; a prefix
// that would run past the view does not match. 0 on a match (flags and
// family code set), -1 otherwise.
s32 classify_system_model(FirmwareBytes text, HostInfo& hostInfo, HostSysInfo& hostSysInfo);

}  // namespace ktr::fw
