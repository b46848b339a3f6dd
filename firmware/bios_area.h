// Reads of the BIOS area of physical memory through the request path.
#pragma once

#include <ktrbas/types.h>

#include "firmware/smbios_request.h"

namespace ktr::fw {

// Reads length bytes at a physical address into request's data area, which
// is allocated for them: the command status, or -1 when no buffer could be
// had.
s32 read_physical(u32 address, u32 length, HeapRequest& request);

}  // namespace ktr::fw
