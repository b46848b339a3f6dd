// The SMBIOS address that the EFI system table gives.
#pragma once

#include <ktrbas/types.h>

#include <optional>
#include <string_view>

namespace ktr::fw {

// The EFI system table file that opens ("/sys/firmware/efi/systab", else
// "/proc/efi/systab"): nothing when neither does; otherwise the address of
// its last line named exactly "SMBIOS", or fallback without one.
std::optional<u32> efi_smbios_address(u32 fallback);

// A number in automatic base: "0x" hexadecimal, a leading 0 octal, else
// decimal; leading blanks skipped, conversion stops at the first character
// that is not a digit, 0 without digits, 0xFFFFFFFF when it does not fit.
u32 parse_automatic_base(std::string_view text);

}  // namespace ktr::fw
