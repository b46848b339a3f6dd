// Vital product data through the VPD capability: the address register takes
// a 15-bit VPD address with the flag (bit 15) clear; the function sets the
// flag once the 32-bit data register holds the word at that address. The
// data is a list of resources: an identifier string, read-only and writable
// data areas, then the end tag.
#include "device/pci_vpd.h"

#include <unistd.h>

#include <bitset>

#include "common/little_endian.h"
#include "device/pci_config.h"
#include "support/heap_block.h"

namespace ktr {

namespace {

constexpr u32 kHeaderBytes = 256;
constexpr size_t kStatusRegister = 0x06;
constexpr u8 kStatusCapabilityList = 0x10;
constexpr size_t kHeaderTypeRegister = 0x0E;
constexpr u8 kHeaderTypeMask = 0x7F;  // bit 7 marks a multi-function device
constexpr size_t kCapabilityPointer = 0x34;
constexpr u8 kFirstCapabilityOffset = 0x40;
constexpr u8 kVpdCapabilityId = 0x03;
constexpr u32 kVpdAddressRegister = 2;  // from the capability's start
constexpr u32 kVpdDataRegister = 4;
constexpr u16 kVpdFlag = 0x8000;
constexpr u32 kVpdAddressLimit = 0x8000;
constexpr int kFlagPolls = 26;
constexpr useconds_t kFlagPollPause = 1000;

constexpr u8 kTagIdentifierString = 0x82;
constexpr u8 kTagReadOnlyData = 0x90;
constexpr u8 kTagWritableData = 0x91;
constexpr u8 kTagEnd = 0x78;
constexpr u8 kSmallResourceLengthMask = 0x07;
constexpr u32 kLargeResourceHeader = 3;

bool valid_capability_offset(u8 offset) { return offset >= kFirstCapabilityOffset && offset % 4 == 0; }

// The offset of the VPD capability in a type 0 header, or 0 when there is
// none: no capability list, a pointer out of place, or a list that loops.
u8 find_vpd_capability(const u8* header) {
  if ((header[kHeaderTypeRegister] & kHeaderTypeMask) != 0) return 0;
  if ((header[kStatusRegister] & kStatusCapabilityList) == 0) return 0;
  u8 offset = header[kCapabilityPointer];
  std::bitset<256> visited;
  while (valid_capability_offset(offset) && !visited[offset]) {
    if (header[offset] == kVpdCapabilityId) return offset;
    visited[offset] = true;
    offset = header[offset + 1];
  }
  return 0;
}

// VPD words of one function, open and locked for the whole read.
class VpdReader {
 public:
  VpdReader(PCIOpenFunction* opened, const PCIAddress& function, u8 capability)
      : opened_(opened), function_(function), capability_(capability) {}

  // The 32-bit word at a VPD address (a multiple of 4).
  s32 word(u32 address, u32* value) {
    u8 request[2] = {static_cast<u8>(address), static_cast<u8>((address >> 8) & ~(kVpdFlag >> 8))};
    PCIAddress at = range(kVpdAddressRegister, sizeof request);
    if (s32 status = PCIConfigSpaceWriteOpenedLocked(&at, opened_, request); status != 0) return status;
    bool ready = false;
    for (int poll = 0; poll < kFlagPolls && !ready; ++poll) {
      if (poll > 0) usleep(kFlagPollPause);
      u8 flag[2];
      if (s32 status = PCIConfigSpaceReadOpenedLocked(&at, opened_, flag); status != 0) return status;
      ready = (flag[1] << 8 & kVpdFlag) != 0;
    }
    if (!ready) return KTR_TIMED_OUT;
    u8 data[4];
    PCIAddress data_at = range(kVpdDataRegister, sizeof data);
    if (s32 status = PCIConfigSpaceReadOpenedLocked(&data_at, opened_, data); status != 0) return status;
    *value = load_le32(data);
    return 0;
  }

  // The bytes from any VPD address on, low byte first.
  s32 word_at(u32 address, u32* value) {
    u32 shift = address % 4;
    u32 low;
    if (s32 status = word(address - shift, &low); status != 0) return status;
    if (shift == 0) {
      *value = low;
      return 0;
    }
    u32 high;
    if (s32 status = word(address - shift + 4, &high); status != 0) return status;
    *value = low >> (8 * shift) | high << (8 * (4 - shift));
    return 0;
  }

  // The VPD's length: the address after its end tag. Addresses are counted
  // without wrapping, so a resource length near 64 KiB cannot send the walk
  // back to where it was.
  s32 total_length(u32* total) {
    u32 address = 0;
    for (;;) {
      if (address >= kVpdAddressLimit) return KTR_DATA_ERROR;
      u32 resource;
      if (s32 status = word_at(address, &resource); status != 0) return status;
      u8 tag = static_cast<u8>(resource);
      if (tag == kTagIdentifierString || tag == kTagReadOnlyData || tag == kTagWritableData) {
        address += ((resource >> 8) & 0xFFFF) + kLargeResourceHeader;
      } else if (tag == kTagEnd) {
        *total = address + (tag & kSmallResourceLengthMask) + 1;
        return 0;
      } else {
        return KTR_DATA_ERROR;
      }
    }
  }

  // Copies the VPD from address 0 word by word; the last word is cut at the
  // room, so nothing lands past the caller's buffer.
  s32 copy(u8* reply, u32 total, u32 room) {
    for (u32 address = 0; address < total; address += 4) {
      u32 value;
      if (s32 status = word(address, &value); status != 0) return status;
      for (u32 i = 0; i < 4 && address + i < room; ++i) reply[address + i] = static_cast<u8>(value >> (8 * i));
    }
    return 0;
  }

 private:
  PCIAddress range(u32 register_offset, u32 length) const {
    PCIAddress at = function_;
    at.regOffset = capability_ + register_offset;
    at.length = length;
    return at;
  }

  PCIOpenFunction* opened_;
  PCIAddress function_;
  u8 capability_;
};

}  // namespace

s32 read_pci_vpd(u8 bus, u8 device, u8 function, u8* reply, u32 room, u32* limit, u32* length) {
  if (limit == nullptr || length == nullptr || (reply == nullptr && room != 0)) return -1;
  PCIAddress at{0, 2, bus, device, function};
  u8 vendor[2];
  if (s32 status = PCIConfigSpaceRead(&at, vendor); status != 0) return status;
  if (vendor[0] == 0xFF && vendor[1] == 0xFF) return KTR_DATA_ERROR;

  HeapBlock<u8> header;
  if (!header.allocate(kHeaderBytes)) return -1;
  at.length = kHeaderBytes;
  if (s32 status = PCIConfigSpaceRead(&at, header.get()); status != 0) return status;
  u8 capability = find_vpd_capability(header.get());
  if (capability == 0) return -1;

  OpenedFunction opened(&at, PCI_OPEN_READ_WRITE);
  if (opened.status() != 0) return opened.status();
  PciLockScope lock;
  VpdReader vpd(opened.get(), at, capability);
  u32 total = 0;
  if (s32 status = vpd.total_length(&total); status != 0) return status;
  if (total > *limit || total > room) return KTR_BUFFER_TOO_SMALL;
  if (s32 status = vpd.copy(reply, total, room); status != 0) return status;
  *limit = total;
  *length = total;
  return 0;
}

}  // namespace ktr
