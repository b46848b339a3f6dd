// Vital product data of a PCI function, read through its VPD capability.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// Reads the whole VPD of the function at bus, device, function into reply,
// which has room bytes. *limit carries the most bytes the caller accepts; on
// success it and *length receive the VPD's length. Returns the request's
// status: 0; a PCI read or write status; 9 when no function answers, for an
// unknown resource tag or a VPD address from 0x8000; -1 when the function
// has no usable VPD capability (not a type 0 header, no or a broken or
// looping capability list) or memory is exhausted; 3 when the function never
// finished a VPD read; 16 when the VPD does not fit the limit or the room.
s32 read_pci_vpd(u8 bus, u8 device, u8 function, u8* reply, u32 room, u32* limit, u32* length);

}  // namespace ktr
