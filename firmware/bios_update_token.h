// The CMOS tokens of the staged update (pending and cancelled): reading
// whether one is set, and setting one.
#pragma once

#include <ktrbas/types.h>

#include "firmware/cmos_token.h"

namespace ktr::fw {

// Whether the token's CMOS byte shows it set: the byte with the AND mask's
// bits cleared equals the OR value. False when the byte cannot be read.
bool token_reads_set(const CmosToken& token);

// Sets the token (read, keep the AND mask's bits, add the OR value's, write
// back) and recomputes the CMOS checksum over it: 0, or -1 when the byte
// could not be read or written.
s32 set_token(const CmosToken& token);

}  // namespace ktr::fw
