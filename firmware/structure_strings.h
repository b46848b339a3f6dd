// The strings of one SMBIOS structure, bounded by the structure's size.
#pragma once

#include <ktrbas/types.h>

#include <optional>
#include <string_view>

#include "firmware/firmware_bytes.h"

namespace ktr::fw {

// String number (from 1) of the structure; nothing for number 0, for a
// number beyond the strings, or for a string whose NUL lies outside the
// structure's size.
std::optional<std::string_view> structure_string(FirmwareBytes structure, u8 number);

}  // namespace ktr::fw
