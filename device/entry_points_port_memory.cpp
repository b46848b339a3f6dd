// Port and physical-memory entry points. They do not attach the device: they
// work once a user-mode attach has brought up memory and port access.
#include <ktrbas/device/memport.h>
#include <ktrbas/device/module.h>

extern "C" {

u8 KTRBASPPReadBT(u32 port) { return U8PortRead(static_cast<u16>(port)); }

s32 KTRBASPPWriteBT(u32 port, u8 value) { return U8PortWrite(static_cast<u16>(port), value); }

// The "DW" pair moves 16 bits, as its callers have always relied on.
u16 KTRBASPPReadDW(u32 port) { return U16PortRead(static_cast<u16>(port)); }

s32 KTRBASPPWriteDW(u32 port, u16 value) { return U16PortWrite(static_cast<u16>(port), value); }

booln KTRBASPhysicalMemoryRead(u32 physicalAddress, void* buffer, u32 length) {
  return PhysicalMemoryRead(physicalAddress, buffer, length);
}

booln KTRBASPhysicalMemoryWrite(u32 physicalAddress, const void* buffer, u32 length) {
  return PhysicalMemoryWrite(physicalAddress, buffer, length);
}

}  // extern "C"
