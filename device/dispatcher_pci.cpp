// General requests served from PCI configuration space: device searches and
// configuration reads and writes.
#include <cstring>

#include "device/dispatcher_backends.h"
#include "device/dispatcher_requests.h"

namespace ktr {
namespace {

namespace rq = request;

// Search request fields.
constexpr u32 kVendorId = 20;
constexpr u32 kDeviceId = 22;
// A class code search reads offsets 20 to 23 as one 32-bit value, where a device search has its
// two 16-bit IDs.
constexpr u32 kClassCode = 20;
constexpr u32 kIndex = 24;
constexpr u32 kHighestBus = 26;
constexpr u32 kFoundBus = 27;
constexpr u32 kFoundDevice = 28;
constexpr u32 kFoundFunction = 29;
// The PCI address record of a configuration access starts at parameter 1.
constexpr u32 kAddressRecord = 20;

// Copied out with memcpy, since the record lies at a byte offset in the request buffer that need
// not suit the struct's alignment.
PCIAddress address_record(const GeneralRequest& request) {
  PCIAddress address;
  std::memcpy(&address, request.out + kAddressRecord, sizeof address);
  return address;
}

}  // namespace

s32 serve_pci_find(GeneralRequest& request, u32 subFunction) {
  const DispatcherBackends& backends = dispatcher_backends();
  u8* out = request.out;
  u16 index = rq::load16(out, kIndex);
  u8 highestBus = out[kHighestBus];
  PCIAddress found = {};
  s32 status;
  // Sub-function 11 searches by device and vendor ID; any other value reaching here is taken as a
  // class code search.
  if (subFunction == 11) {
    if (backends.pci_find_device == nullptr) return unsupported(request);
    // Device ID in the high half, vendor ID in the low: device 0x1234 of vendor 0x8086 gives
    // 0x12348086.
    u32 id = (u32{rq::load16(out, kDeviceId)} << 16) + rq::load16(out, kVendorId);
    status = backends.pci_find_device(highestBus, id, index, &found);
  } else {
    if (backends.pci_find_class_code == nullptr) return unsupported(request);
    status = backends.pci_find_class_code(highestBus, rq::load32(out, kClassCode), index, &found);
  }
  request.set_status(status);
  // On failure the found fields keep what the request held.
  if (status == 0) {
    out[kFoundBus] = found.bus;
    out[kFoundDevice] = found.device;
    out[kFoundFunction] = found.function;
  }
  return TRUE;
}

s32 serve_pci_config_read(GeneralRequest& request) {
  const DispatcherBackends& backends = dispatcher_backends();
  if (backends.pci_config_read == nullptr) return unsupported(request);
  PCIAddress address = address_record(request);
  // The length comes from the request itself, so it is checked against the reply room before the
  // back end fills that buffer.
  if (request.room() < address.length) {
    request.set_status(KTR_INVALID_PARAMETER);
    return TRUE;
  }
  s32 status = backends.pci_config_read(&address, request.reply());
  request.set_status(status);
  if (status == 0) request.returned += address.length;
  return TRUE;
}

s32 serve_pci_config_write(GeneralRequest& request) {
  const DispatcherBackends& backends = dispatcher_backends();
  if (backends.pci_config_write == nullptr) return unsupported(request);
  PCIAddress address = address_record(request);
  // Here the bound is the input's data, since that is the buffer handed to the back end.
  if (request.request_length() < address.length) {
    request.set_status(KTR_INVALID_PARAMETER);
    return TRUE;
  }
  request.set_status(backends.pci_config_write(&address, request.request_data()));
  return TRUE;
}

}  // namespace ktr
