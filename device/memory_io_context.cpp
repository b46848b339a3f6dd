// The memory and port context: which ways of reaching physical memory and
// I/O ports this process has, probed once when the user-mode device attaches.
#include "device/memory_io_context.h"

#include <ktrbas/support/memory.h>

#include <cerrno>

#include "device/kept_memory_window.h"
#include "device/port_io.h"
#include "platform/host.h"

MIOCtxData* pMIOCtxData = nullptr;

namespace ktr {

namespace {

// The F segment of the BIOS area: present on every PC, so a byte there tells
// whether physical memory can be reached at all.
constexpr u32 kProbeAddress = 0xF0000;

// Why the last probe found no way to physical memory (an errno), 0 when it
// found one: the admin tool tells a locked-down kernel (EPERM) from a missing
// device file.
int g_probeError = 0;

void note_probe_error() { g_probeError = errno != 0 ? errno : EIO; }

bool probe_mapped_access() {
  s32 fd = PhysicalMemoryOpen(PHYS_MEM_OPEN_READ);
  if (fd < 0) {
    note_probe_error();
    return false;
  }
  PhysicalMemoryMapRecord map{nullptr, kProbeAddress, 1};
  bool mapped = PhysicalMemoryMap(fd, &map, PHYS_MEM_MAP_READ) == 0;
  if (!mapped) note_probe_error();
  if (mapped) {
    // Touching the byte shows the mapping is backed, not only granted.
    volatile const u8* byte = static_cast<const u8*>(map.pMapped) + (kProbeAddress - map.physicalOffset);
    (void)*byte;
    PhysicalMemoryUnmap(&map);
  }
  PhysicalMemoryClose(fd);
  return mapped;
}

bool probe_positioned_access() {
  s32 fd = PhysicalMemoryOpen(PHYS_MEM_OPEN_READ);
  if (fd < 0) {
    note_probe_error();
    return false;
  }
  u8 byte;
  bool readable = host().lseek(fd, kProbeAddress, SEEK_SET) == static_cast<off_t>(kProbeAddress) &&
                  host().read(fd, &byte, 1) == 1;
  if (!readable) note_probe_error();
  PhysicalMemoryClose(fd);
  return readable;
}

u32 probe_memory_access_mode() {
  errno = 0;
  g_probeError = 0;
  if (probe_mapped_access()) return MIO_MEM_ACCESS_MAPPED;
  if (probe_positioned_access()) {
    g_probeError = 0;
    return MIO_MEM_ACCESS_POSITIONED;
  }
  return MIO_MEM_ACCESS_NONE;
}

u32 probe_port_access_mode() {
  if (ioplSuperGet() == TRUE) {
    ioplSuperRelease();
    return MIO_PORT_ACCESS_INSTRUCTIONS;
  }
  return MIO_PORT_ACCESS_DEV_PORT;
}

}  // namespace

u32 port_access_mode() { return pMIOCtxData ? pMIOCtxData->portAccessMode : 0; }
int memory_probe_error() { return g_probeError; }
u32 memory_access_mode() { return pMIOCtxData ? pMIOCtxData->memAccessMode : MIO_MEM_ACCESS_NONE; }

}  // namespace ktr

extern "C" {

booln AttachMemIO(void) {
  auto* context = static_cast<MIOCtxData*>(SMAllocMem(sizeof(MIOCtxData)));
  if (context == nullptr) return FALSE;
  context->pageSize = static_cast<u32>(ktr::host().page_size());
  // The context is published first: the probes map through the page size.
  context->portAccessMode = 0;
  context->memAccessMode = MIO_MEM_ACCESS_NONE;
  SMFreeMem(pMIOCtxData);
  ktr::release_kept_window();
  pMIOCtxData = context;
  context->portAccessMode = ktr::probe_port_access_mode();
  context->memAccessMode = ktr::probe_memory_access_mode();
  return TRUE;
}

void DetachMemIO(void) {
  MIOCtxData* context = pMIOCtxData;
  pMIOCtxData = nullptr;
  ktr::release_kept_window();
  SMFreeMem(context);
}

}  // extern "C"
