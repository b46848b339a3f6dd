// Commands 20, 21, 22, 24 and 25 stage, cancel, report and verify BIOS image
// updates; command 23 (the processor map) lies in their range and is served
// elsewhere.
#include <ktrbas/firmware/bios.h>

#include "firmware/smbios_command_block.h"

namespace ktr::fw {

namespace {

constexpr u32 kPrepare = 20;
constexpr u32 kCancel = 21;
constexpr u32 kSupported = 22;
constexpr u32 kEnabled = 24;
constexpr u32 kVerify = 25;
// The image file's path, or the u16 result of a query.
constexpr u32 kArgument = 8;

}  // namespace

s32 command_bios_update(CommandBlock& block) {
  switch (block.command()) {
    case kPrepare:
      return SMBIOSPrepUpdateBIOSImg(reinterpret_cast<const astring*>(block.pointer(kArgument)));
    case kCancel:
      return SMBIOSCancelUpdateBIOSImg();
    case kSupported:
      block.store16(kArgument, SMBIOSUpdateBIOSImgSupport());
      return KTR_SUCCESS;
    case kEnabled:
      block.store16(kArgument, SMBIOSUpdateBIOSImgEnabled());
      return KTR_SUCCESS;
    case kVerify:
      return SMBIOSVerifyResidentBIOSImg(reinterpret_cast<const astring*>(block.pointer(kArgument)));
    default:
      return KTR_NOT_SUPPORTED;
  }
}

}  // namespace ktr::fw
