// Commands 20, 21, 22, 24 and 25 stage, cancel, verify and report BIOS image
// updates. The update layer is not part of this build yet, so they are not
// supported; command 23 (the processor map) lies in their range and is
// served elsewhere.
#include "firmware/smbios_command_block.h"

namespace ktr::fw {

s32 command_bios_update(CommandBlock& block) {
  (void)block;
  return KTR_NOT_SUPPORTED;
}

}  // namespace ktr::fw
