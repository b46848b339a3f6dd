// The MP floating pointer and the MP configuration table header, condensed
// into the MP table information.
#pragma once

#include <ktrbas/firmware/tables.h>

#include "firmware/firmware_bytes.h"

namespace ktr::fw {

// A floating pointer at the start of the view that passes its checks: a zero
// byte sum over its length, revision 1 or 4, and a configuration table
// address or a default configuration (feature byte 1).
bool valid_floating_pointer(FirmwareBytes pointer);
// Fills the record from a floating pointer the view holds whole.
void record_floating_pointer(FirmwareBytes pointer, MPTableInfo& mpInfo);

// A configuration table header at the start of the view, recorded when it
// passes the MP specification's checks: revision 1 or 4, a base table of at
// least the header, held in the view, with a zero byte sum. A "PCMP" that is
// only a text in the BIOS area is not taken for a table.
bool record_config_header(FirmwareBytes header, MPTableInfo& mpInfo);

}  // namespace ktr::fw
