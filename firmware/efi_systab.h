// The SMBIOS addresses that the EFI system table gives.
#pragma once

#include <ktrbas/types.h>

#include <optional>
#include <string_view>

namespace ktr::fw {

// What the EFI system table file that opens ("/sys/firmware/efi/systab",
// else "/proc/efi/systab") says of SMBIOS: the last line named exactly
// "SMBIOS" and the last named exactly "SMBIOS3".
struct EfiSystab {
  bool opened = false;
  int openError = 0;  // the errno of the last failed open, when none opened
  std::optional<u32> smbios;
  std::optional<u64> smbios3;
};
EfiSystab read_efi_systab();

// Nothing when neither file opens; otherwise the address of the last line
// named exactly "SMBIOS", or fallback without one.
std::optional<u32> efi_smbios_address(u32 fallback);

// A number in automatic base: "0x" hexadecimal, a leading 0 octal, else
// decimal; leading blanks skipped, conversion stops at the first character
// that is not a digit, 0 without digits, 0xFFFFFFFF when it does not fit.
u32 parse_automatic_base(std::string_view text);
// The same for a 64-bit address: all ones when it does not fit.
u64 parse_automatic_base64(std::string_view text);

}  // namespace ktr::fw
