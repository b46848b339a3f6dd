// The vital product data read: finds the VPD capability of a PCI function,
// walks the VPD resources to learn their total length and reads them out
// word by word through the capability's address and data registers.
#include <ktrbas/support/memory.h>

#include <unistd.h>

#include <cstring>

#include "device/dispatcher_backends.h"
#include "device/dispatcher_requests.h"
#include "support/heap_block.h"

namespace ktr {
namespace {

namespace rq = request;

// Request fields.
constexpr u32 kBus = 20;
constexpr u32 kDevice = 21;
constexpr u32 kFunction = 22;
constexpr u32 kLimit = 24;

// Configuration header.
constexpr u32 kConfigHeaderSize = 256;
constexpr u32 kStatusRegister = 6;
constexpr u8 kCapabilitiesListBit = 0x10;
constexpr u32 kHeaderType = 14;
constexpr u32 kCapabilitiesPointer = 52;
constexpr u8 kFirstCapabilityOffset = 64;
constexpr u8 kVpdCapabilityId = 3;
// Different capability positions a header can hold: a longer walk loops.
constexpr u32 kMaxCapabilities = (kConfigHeaderSize - kFirstCapabilityOffset) / 4;

// VPD capability registers and their protocol.
constexpr u32 kVpdAddressRegister = 2;
constexpr u32 kVpdDataRegister = 4;
constexpr u16 kVpdDataReady = 0x8000;
constexpr int kVpdPolls = 26;
constexpr useconds_t kVpdPollDelay = 1000;

// VPD resource tags.
constexpr u8 kTagIdentifier = 0x82;
constexpr u8 kTagReadOnly = 0x90;
constexpr u8 kTagWritable = 0x91;
constexpr u8 kTagEnd = 0x78;
constexpr u32 kVpdAddressLimit = 0x8000;

bool valid_capability_offset(u8 offset) { return offset >= kFirstCapabilityOffset && offset % 4 == 0; }

// The configuration offset of the VPD capability, or -1.
s32 find_vpd_capability(const u8* header) {
  if ((header[kHeaderType] & 0x7F) != 0) return -1;
  if ((header[kStatusRegister] & kCapabilitiesListBit) == 0) return -1;
  u8 offset = header[kCapabilitiesPointer];
  for (u32 steps = 0; steps <= kMaxCapabilities; ++steps) {
    if (!valid_capability_offset(offset)) return -1;
    if (header[offset] == kVpdCapabilityId) return offset;
    offset = header[offset + 1];
  }
  return -1;
}

// The VPD of one opened function, under the configuration lock.
class VpdReader {
 public:
  VpdReader(const DispatcherBackends& backends, const PciAddress& function, void* opened, u32 capability)
      : backends_(backends), function_(function), opened_(opened), capability_(capability) {}

  // The 32-bit word at an address that is a multiple of 4.
  s32 read_aligned(u16 address, u32* word) {
    u16 request = address & static_cast<u16>(~kVpdDataReady);
    PciAddress at = register_at(kVpdAddressRegister, 2);
    s32 status = backends_.pci_config_write_opened_locked(&at, opened_, &request);
    if (status != 0) return status;
    for (int poll = 0; poll < kVpdPolls; ++poll) {
      if (poll > 0) ::usleep(kVpdPollDelay);
      u16 flag = 0;
      status = backends_.pci_config_read_opened_locked(&at, opened_, &flag);
      if (status != 0) return status;
      if ((flag & kVpdDataReady) != 0) {
        PciAddress data = register_at(kVpdDataRegister, 4);
        return backends_.pci_config_read_opened_locked(&data, opened_, word);
      }
    }
    return KTR_TIMED_OUT;
  }

  // The 32-bit word starting at any address.
  s32 read_at(u32 address, u32* word) {
    u32 shift = address % 4;
    u32 low = 0;
    s32 status = read_aligned(static_cast<u16>(address - shift), &low);
    if (status != 0 || shift == 0) {
      *word = low;
      return status;
    }
    u32 high = 0;
    status = read_aligned(static_cast<u16>(address - shift + 4), &high);
    *word = (low >> (8 * shift)) | (high << (8 * (4 - shift)));
    return status;
  }

  // Walks the resources to the end tag: the total length, or a status.
  s32 total_length(u32* total) {
    u32 address = 0;
    for (;;) {
      // Kept in 32 bits: a resource length must not wrap the walk back.
      if (address >= kVpdAddressLimit) return KTR_DATA_ERROR;
      u32 word = 0;
      s32 status = read_at(address, &word);
      if (status != 0) return status;
      u8 tag = static_cast<u8>(word);
      if (tag == kTagIdentifier || tag == kTagReadOnly || tag == kTagWritable) {
        address += ((word >> 8) & 0xFFFF) + 3;
      } else if (tag == kTagEnd) {
        *total = address + (tag & 7) + 1;
        return 0;
      } else {
        return KTR_DATA_ERROR;
      }
    }
  }

 private:
  PciAddress register_at(u32 offset, u32 length) const {
    PciAddress at = function_;
    at.offset = capability_ + offset;
    at.length = length;
    return at;
  }

  const DispatcherBackends& backends_;
  PciAddress function_;
  void* opened_;
  u32 capability_;
};

bool has_vpd_backends(const DispatcherBackends& b) {
  return b.pci_config_read != nullptr && b.pci_config_open != nullptr && b.pci_config_close != nullptr &&
         b.pci_config_lock != nullptr && b.pci_config_unlock != nullptr &&
         b.pci_config_read_opened_locked != nullptr && b.pci_config_write_opened_locked != nullptr;
}

// Reads the whole VPD into the reply once its length is known.
s32 read_vpd(GeneralRequest& request, VpdReader& reader) {
  u32 total = 0;
  s32 status = reader.total_length(&total);
  if (status != 0) return status;
  u32 limit = request.parameter(kLimit);
  u32 words = (total + 3) / 4;
  // Whole words are written, so the rounded length must fit the room too.
  if (total > limit || u64{words} * 4 > request.room()) return KTR_BUFFER_TOO_SMALL;
  for (u32 i = 0; i < words; ++i) {
    u32 word = 0;
    status = reader.read_aligned(static_cast<u16>(i * 4), &word);
    if (status != 0) return status;
    std::memcpy(request.reply() + i * 4, &word, sizeof word);
  }
  rq::store32(request.out, kLimit, total);
  request.returned += total;
  return 0;
}

}  // namespace

s32 serve_vpd_read(GeneralRequest& request) {
  const DispatcherBackends& backends = dispatcher_backends();
  if (!has_vpd_backends(backends)) return unsupported(request);
  PciAddress function = {0, 2, request.out[kBus], request.out[kDevice], request.out[kFunction]};

  u16 vendor = 0;
  s32 status = backends.pci_config_read(&function, &vendor);
  if (status != 0) {
    request.set_status(status);
    return TRUE;
  }
  if (vendor == 0xFFFF) {
    request.set_status(KTR_DATA_ERROR);
    return TRUE;
  }
  HeapBlock<u8> header;
  if (!header.allocate(kConfigHeaderSize)) {
    request.set_status(-1);
    return TRUE;
  }
  function.length = kConfigHeaderSize;
  status = backends.pci_config_read(&function, header.get());
  if (status != 0) {
    request.set_status(status);
    return TRUE;
  }
  s32 capability = find_vpd_capability(header.get());
  if (capability < 0) {
    request.set_status(-1);
    return TRUE;
  }
  void* opened = nullptr;
  status = backends.pci_config_open(&function, 0, &opened);
  if (status != 0) {
    request.set_status(status);
    return TRUE;
  }
  backends.pci_config_lock();
  VpdReader reader(backends, function, opened, static_cast<u32>(capability));
  request.set_status(read_vpd(request, reader));
  backends.pci_config_unlock();
  backends.pci_config_close(opened);
  return TRUE;
}

}  // namespace ktr
