// Configuration space of one PCI function through its file under
// "/proc/bus/pci". Each read or write opens the file, takes the PCI lock
// for the transfer only, and closes the file again.
#include "device/pci_config.h"

#include <ktrbas/support/attach.h>
#include <ktrbas/support/memory.h>

#include <cstdio>

#include "platform/host.h"
#include "support/heap_block.h"

// Turns a PCIAddress into a file path, opens that file and moves bytes at the register offset with
// positioned reads and writes. PCIConfigSpaceRead and PCIConfigSpaceWrite do the whole cycle of
// open, lock, transfer and close. The OpenedLocked pair does the transfer alone, so a caller can
// keep one file and one hold of the lock across several steps, as the VPD reader does.
static_assert(sizeof(PCIAddress) == 11);
// Three single bytes at 8, 9 and 10 end the record at 11; tail padding to a 4-byte boundary would
// make it 12.
static_assert(offsetof(PCIAddress, length) == 4 && offsetof(PCIAddress, bus) == 8 &&
              offsetof(PCIAddress, device) == 9 && offsetof(PCIAddress, function) == 10);
static_assert(sizeof(PCIOpenFunction) == 4 + PCI_CONFIG_PATH_MAX && offsetof(PCIOpenFunction, path) == 4);
static_assert(sizeof(PCISearchRecord) == 10);
static_assert(offsetof(PCISearchRecord, index) == 4 && offsetof(PCISearchRecord, highestBus) == 6 &&
              offsetof(PCISearchRecord, bus) == 7 && offsetof(PCISearchRecord, function) == 9);

namespace ktr {

bool pci_function_path(const char* directory, u8 bus, u8 device, u8 function, char* path, size_t capacity) {
  int length = std::snprintf(path, capacity, kPciFunctionPathFormat, directory, bus, device, function);
  // snprintf returns the length without the terminator, so a length equal to the capacity means a
  // cut path. "/proc/bus/pci/00/1f.3" has 21 characters and needs a capacity of 22.
  return length >= 0 && static_cast<size_t>(length) < capacity;
}

}  // namespace ktr

extern "C" {

// On success the caller owns the record and must give it to PCIConfigSpaceClose. Once the
// arguments pass the null check, a failure leaves *opened null, which OpenedFunction relies on to
// skip the close.
s32 PCIConfigSpaceOpen(const PCIAddress* address, u16 mode, PCIOpenFunction** opened) {
  if (address == nullptr || opened == nullptr) return -1;
  *opened = nullptr;
  ktr::HeapBlock<PCIOpenFunction> made(static_cast<PCIOpenFunction*>(SMAllocMem(sizeof(PCIOpenFunction))));
  if (!made) return -1;
  if (!ktr::pci_function_path(PCI_PROC_DIRECTORY, address->bus, address->device, address->function, made->path,
                              sizeof made->path)) {
    return KTR_NOT_PRESENT;
  }
  // Any mode other than PCI_OPEN_READ_ONLY gets read and write access.
  int access = mode == PCI_OPEN_READ_ONLY ? O_RDONLY : O_RDWR;
  made->descriptor = ktr::host().open(made->path, access | O_CLOEXEC, 0);
  if (made->descriptor < 0) return KTR_NOT_PRESENT;
  *opened = made.release();
  return 0;
}

void PCIConfigSpaceClose(PCIOpenFunction* opened) {
  if (opened == nullptr) return;
  if (opened->descriptor >= 0) ktr::host().close(opened->descriptor);
  SMFreeMem(opened);
}

// The caller must already hold the PCI lock, since none is taken here.
s32 PCIConfigSpaceReadOpenedLocked(const PCIAddress* address, PCIOpenFunction* opened, void* buffer) {
  if (address == nullptr || opened == nullptr || buffer == nullptr) return -1;
  ssize_t got = ktr::host().pread(opened->descriptor, buffer, address->length, static_cast<off_t>(address->regOffset));
  if (got < 0) return KTR_SEEK_FAILED;
  // A read of 64 bytes where 256 were asked for ends here as KTR_SHORT_READ, with those 64 already
  // in the buffer.
  return static_cast<u32>(got) < address->length ? KTR_SHORT_READ : 0;
}

s32 PCIConfigSpaceWriteOpenedLocked(const PCIAddress* address, PCIOpenFunction* opened, const void* buffer) {
  if (address == nullptr || opened == nullptr || buffer == nullptr) return -1;
  ktr::Host& machine = ktr::host();
  ssize_t put = machine.pwrite(opened->descriptor, buffer, address->length, static_cast<off_t>(address->regOffset));
  if (put < 0) return KTR_SEEK_FAILED;
  // Runs after a partial write too, and its result does not affect the status.
  machine.fsync(opened->descriptor);
  return static_cast<u32>(put) < address->length ? -1 : 0;
}

s32 PCIConfigSpaceRead(const PCIAddress* address, void* buffer) {
  if (address == nullptr || buffer == nullptr) return -1;
  ktr::OpenedFunction opened(address, PCI_OPEN_READ_ONLY);
  if (opened.status() != 0) {
    // The VMkernel host offers configuration space of functions without a
    // kernel file as text.
    if (OSTypeGet() == KTR_OS_TYPE_VMWARE_ESX) return PCIConfigSpaceOpenForESXI(address, buffer);
    return opened.status();
  }
  ktr::PciLockScope lock;
  return PCIConfigSpaceReadOpenedLocked(address, opened.get(), buffer);
}

s32 PCIConfigSpaceWrite(const PCIAddress* address, const void* buffer) {
  if (address == nullptr || buffer == nullptr) return -1;
  ktr::OpenedFunction opened(address, PCI_OPEN_READ_WRITE);
  // Writes have no text fallback: the open's status goes straight back to the caller.
  if (opened.status() != 0) return opened.status();
  ktr::PciLockScope lock;
  return PCIConfigSpaceWriteOpenedLocked(address, opened.get(), buffer);
}

}  // extern "C"
