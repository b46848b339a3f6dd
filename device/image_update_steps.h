// Steps shared by the firmware-update sub-functions.
#pragma once

#include <ktrbas/device/module.h>

namespace ktr {

// Hands an image to the platform driver through the firmware class: "1" to
// "loading", the bytes to the class "data" file, then "0". 0, 7 (a file
// missing) or 9 (a write failed).
s32 load_through_firmware_class(const u8* image, u32 length);

// Drops the image gathered from packets: its bytes are wiped and freed and
// the record emptied.
void discard_gathered_image(FERXUpdatePacketBuffer* record);

}  // namespace ktr
