// Packetized BIOS image writes and reads: an image travels to the lower
// request function as a header packet and 4 KiB data packets when the
// platform's firmware asks for it.
#include "device/image_packets.h"

#include <ktrbas/device/module.h>
#include <ktrbas/firmware/tables.h>
#include <ktrbas/support/memory.h>

#include <cstring>

#include "device/dispatcher_backends.h"
#include "device/dispatcher_requests.h"
#include "device/table_records.h"
#include "support/heap_block.h"

namespace ktr::image_packet {

u32 packet_count(u32 imageLength) { return (imageLength + kPayloadSize - 1) / kPayloadSize + 1; }

void seal(u8* packet) {
  request::store16(packet, kChecksumField, 0);
  request::store16(packet, kChecksumField, static_cast<u16>(0u - CheckSum16(packet, kSize)));
}

}  // namespace ktr::image_packet

namespace ktr {
namespace {

namespace rq = request;
namespace ip = image_packet;

constexpr u32 kResetImageFunction = 3;
constexpr u32 kReadBackFunction = 4;
constexpr u32 kPacketFunction = 52;
constexpr u32 kCarrierSize = rq::kShortHeaderSize + ip::kSize;
constexpr u8 kUpdateStructureType = 222;
constexpr u32 kUpdateFlagsByte = 15;

// The transfer sequence number of the next packetized write.
u32 g_transferSequence = 1001;

// A heap buffer that holds image bytes: wiped before it is freed.
class WipedBuffer {
 public:
  explicit WipedBuffer(u32 size) : size_(size), bytes_(static_cast<u8*>(SMAllocMem(size))) {
    if (bytes_ != nullptr) std::memset(bytes_, 0, size_);
  }
  ~WipedBuffer() {
    if (bytes_ == nullptr) return;
    explicit_bzero(bytes_, size_);
    SMFreeMem(bytes_);
  }
  WipedBuffer(const WipedBuffer&) = delete;
  WipedBuffer& operator=(const WipedBuffer&) = delete;
  u8* get() const { return bytes_; }

 private:
  u32 size_;
  u8* bytes_;
};

// Whether the firmware takes its image in packets: an SMBIOS structure of
// type 222 long enough to carry the flag byte, with bit 0 of it set.
bool packet_update_supported() {
  const DispatcherBackends& backends = dispatcher_backends();
  const u8* info = device_context().smbiosTableInfo;
  if (!table_record::present(info, table_record::kSmbiosPresent) || backends.smbios_get_struct == nullptr) {
    return false;
  }
  u16 largest = rq::load16(info, table_record::kLargestStructure);
  HeapBlock<u8> structure;
  if (largest == 0 || !structure.allocate(largest)) return false;
  u16 size = largest;
  if (backends.smbios_get_struct(&size, structure.get(), 1, kUpdateStructureType, 0, 0) != 0) return false;
  // The flag byte must lie inside what came back, not only inside the buffer.
  if (size <= kUpdateFlagsByte || size > largest) return false;
  return structure[1] > kUpdateFlagsByte && (structure[kUpdateFlagsByte] & 1) != 0;
}

// Sends the carrier with a fresh status: whether it came back with status 0,
// and in *refused whether the lower function turned it down.
bool send_packet(u32 handle, u8* carrier, bool* refused) {
  rq::set_command_status(carrier, -1);
  u32 returned = 0;
  *refused = forward_request(static_cast<u32>(handle), rq::kGeneralRequest, carrier, kCarrierSize, carrier,
                             rq::kShortHeaderSize, &returned, nullptr) == FALSE;
  return rq::command_status(carrier) == 0;
}

bool reset_update_image(s32 handle) {
  u8 reset[rq::kShortHeaderSize] = {};
  rq::store32(reset, rq::kFunction, kResetImageFunction);
  rq::set_command_status(reset, -1);
  u32 returned = 0;
  forward_request(static_cast<u32>(handle), rq::kGeneralRequest, reset, sizeof reset, reset, sizeof reset, &returned,
                  nullptr);
  return rq::command_status(reset) == 0;
}

void write_header_packet(u8* packet, u32 imageLength) {
  std::memset(packet, 0, ip::kSize);
  rq::store32(packet, ip::kSignatureField, ip::kSignature);
  rq::store16(packet, ip::kSizeField, ip::kSizeInKiB);
  rq::store16(packet, ip::kFixedTwoField, 2);
  packet[ip::kFixedOneField] = 1;
  rq::store16(packet, ip::kCountField, static_cast<u16>(ip::packet_count(imageLength)));
  rq::store32(packet, ip::kSequenceField, g_transferSequence++);
  rq::store16(packet, ip::kIndexField, 0);
  ip::seal(packet);
}

// Sends the image in packets: true when every packet was taken.
bool send_image(s32 handle, u8* carrier, const u8* image, u32 length) {
  u8* packet = carrier + rq::kShortHeaderSize;
  write_header_packet(packet, length);
  bool refused = false;
  if (!send_packet(static_cast<u32>(handle), carrier, &refused) || (refused && length > 0)) return false;
  u32 sent = 0;
  u16 index = 0;
  while (sent < length) {
    u32 chunk = length - sent < ip::kPayloadSize ? length - sent : ip::kPayloadSize;
    std::memcpy(packet + ip::kHeaderSize, image + u32{index} * ip::kPayloadSize, chunk);
    ++index;
    rq::store16(packet, ip::kIndexField, index);
    ip::seal(packet);
    if (!send_packet(static_cast<u32>(handle), carrier, &refused) || refused) return false;
    sent += chunk;
  }
  return true;
}

}  // namespace

s32 serve_image_write(GeneralRequest& request) {
  if (!packet_update_supported()) return request.forward();
  s32 handle = GetModuleDeviceHandle();
  if (handle == -1) return TRUE;
  if (!reset_update_image(handle)) return TRUE;
  request.set_status(-1);
  handle = GetModuleDeviceHandle();
  if (handle == -1) return TRUE;
  WipedBuffer carrier(kCarrierSize);
  if (carrier.get() == nullptr) return TRUE;
  rq::store32(carrier.get(), rq::kFunction, kPacketFunction);
  if (send_image(handle, carrier.get(), request.request_data(), request.request_length())) request.set_status(0);
  return TRUE;
}

s32 serve_image_read(GeneralRequest& request) {
  if (!packet_update_supported()) return request.forward();
  request.set_status(-1);
  s32 handle = GetModuleDeviceHandle();
  if (handle == -1) {
    request.set_status(KTR_DATA_ERROR);
    return TRUE;
  }
  u32 room = request.room();
  auto packets = static_cast<u16>((room + ip::kPayloadSize - 1) / ip::kPayloadSize + 1);
  u32 size = rq::kHeaderSize + u32{packets} * ip::kSize;
  WipedBuffer reply(size);
  if (reply.get() == nullptr) return TRUE;
  rq::store32(reply.get(), rq::kFunction, kReadBackFunction);
  rq::set_command_status(reply.get(), -1);
  u32 returned = 0;
  if (forward_request(static_cast<u32>(handle), rq::kGeneralRequest, reply.get(), rq::kShortHeaderSize, reply.get(),
                      size, &returned, nullptr) == FALSE ||
      rq::command_status(reply.get()) != 0) {
    return TRUE;
  }
  u32 copied = 0;
  for (u32 packet = 1; packet < packets && copied < room; ++packet) {
    u32 chunk = room - copied < ip::kPayloadSize ? room - copied : ip::kPayloadSize;
    std::memcpy(request.reply() + copied, reply.get() + rq::kHeaderSize + packet * ip::kSize + ip::kHeaderSize,
                chunk);
    copied += chunk;
  }
  request.set_status(0);
  return TRUE;
}

}  // namespace ktr
