// CMOS byte reads whose port accesses failed. CMOSByteRead itself reports
// success for them (the byte then reads as 0xFF), as its callers expect; code
// that must not act on such a byte, such as the checksum writer, compares the
// count of its thread before and after its reads.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// CMOS byte reads of this thread in which selecting the offset or reading
// the data port failed, since the thread started (wraps around).
u32 cmos_read_failures();

}  // namespace ktr
