// The firmware-update packet buffer of the user-mode path: made by the device
// open, filled by the update back end, wiped and freed by the device close.
#pragma once

#include <ktrbas/device/module.h>

namespace ktr {

// The buffer record while the user-mode path is open, else nullptr.
FERXUpdatePacketBuffer* update_packet_buffer();
// Makes the record (all fields 0); false when memory is exhausted.
bool create_update_packet_buffer();
// Wipes the gathered bytes, frees them and the record.
void destroy_update_packet_buffer();

}  // namespace ktr
