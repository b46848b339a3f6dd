// The routing-table and RCI checks with the bytes actually held: a length
// that reaches past them fails the check.
#pragma once

#include <ktrbas/types.h>

#include "firmware/firmware_bytes.h"

namespace ktr::fw {

bool verify_pir(FirmwareBytes table);
bool verify_rci_header(FirmwareBytes header);
bool verify_rci_table(FirmwareBytes table);
// An RCI entry's length (the u16 at 4, or the u32 at 8 when that is 0); 0
// when the entry's length fields lie outside the view.
u32 rci_entry_length(FirmwareBytes entry);

}  // namespace ktr::fw
