// Image packets of a packetized BIOS update. The platform driver takes the
// whole transfer at once, so its packets are gathered until the last one
// arrives; the older interfaces take each packet as it comes.
#include "device/image_packets.h"
#include "device/image_update_steps.h"
#include "device/linux_backend_internal.h"
#include "device/request_layout.h"
#include "device/update_driver_files.h"
#include "device/update_packet_buffer.h"
#include "device/wiped_block.h"

#include <ktrbas/support/memory.h>

#include <cstring>

namespace ktr {

void discard_gathered_image(FERXUpdatePacketBuffer* record) {
  wipe_and_free(record->pBuffer, record->bufferSize);
  record->pBuffer = nullptr;
  record->bufferSize = 0;
  record->bytesFilled = 0;
}

namespace {

namespace ud = update_driver;
namespace ip = image_packet;

// The packet of a carrier: it follows the short request header.
constexpr u32 kPacketOffset = request::kShortHeaderSize;
constexpr u32 kBytesPerKiB = 1024;

struct Packet {
  const u8* bytes;
  u32 size;  // bytes the packet says it has
  u16 index;
  u16 count;
  bool whole;  // the input carries all of them
};

bool is_last(const Packet& packet) { return u32{packet.index} + 1 >= packet.count; }

// Starts a new image for the first packet of a transfer.
bool start_image(FERXUpdatePacketBuffer* record, const Packet& packet) {
  discard_gathered_image(record);
  u64 size = u64{packet.count} * packet.size;
  if (size == 0) return true;
  if (size > 0xFFFFFFFFu) return false;
  record->pBuffer = static_cast<u8*>(SMAllocMem(static_cast<u32>(size)));
  if (record->pBuffer == nullptr) return false;
  record->bufferSize = static_cast<u32>(size);
  return true;
}

s32 hand_gathered_image(DriverFile& imageType, FERXUpdatePacketBuffer* record, const Packet& packet) {
  s32 outcome;
  if (!imageType.write_text("packet") || !imageType.write_text("init")) {
    outcome = KTR_DATA_ERROR;
  } else {
    DriverFile packetSize(ud::kPacketSize, O_RDWR);
    if (!packetSize.is_open()) {
      outcome = KTR_NOT_PRESENT;
    } else if (!packetSize.write_number_line(packet.size)) {
      outcome = KTR_DATA_ERROR;
    } else {
      outcome = load_through_firmware_class(record->pBuffer, record->bytesFilled);
    }
  }
  // The last packet ends the transfer, whatever came of it.
  discard_gathered_image(record);
  return outcome;
}

s32 gather_for_platform_driver(const Packet& packet) {
  DriverFile imageType(ud::kImageType, O_RDWR);
  if (!imageType.is_open()) return KTR_NOT_PRESENT;
  FERXUpdatePacketBuffer* record = update_packet_buffer();
  if (record == nullptr) return KTR_FAILED;
  if (packet.index == 0 && !start_image(record, packet)) return KTR_FAILED;
  if (u64{record->bytesFilled} + packet.size > record->bufferSize) {
    discard_gathered_image(record);
    return KTR_BUFFER_TOO_SMALL;
  }
  if (packet.size != 0) std::memcpy(record->pBuffer + record->bytesFilled, packet.bytes, packet.size);
  record->bytesFilled += packet.size;
  if (!is_last(packet)) return KTR_SUCCESS;
  return hand_gathered_image(imageType, record, packet);
}

s32 write_to_packet_files(const Packet& packet) {
  DriverFile data(ud::kPacketData, O_RDWR);
  DriverFile size(ud::kPacketDataSize, O_RDWR);
  if (!data.is_open() || !size.is_open()) return KTR_NOT_PRESENT;
  if (!packet.whole) return KTR_SHORT_READ;
  if (packet.index == 0 && !size.write_number_line(packet.size)) return KTR_DATA_ERROR;
  return data.write_all(packet.bytes, packet.size) ? KTR_SUCCESS : KTR_DATA_ERROR;
}

s32 write_to_proc_files(const Packet& packet) {
  if (!packet.whole) return KTR_SHORT_READ;
  DriverFile imageType(ud::kProcImageType, O_RDWR);
  DriverFile data(ud::kProcRbuData, O_RDWR);
  DriverFile size(ud::kProcRbuDataSize, O_RDWR);
  if (!imageType.is_open() || !data.is_open() || !size.is_open()) return KTR_NOT_PRESENT;
  if (packet.index == 0 && (!imageType.write_text("packet") || !size.write_number_line(packet.size))) {
    return KTR_DATA_ERROR;
  }
  return data.write_all(packet.bytes, packet.size) ? KTR_SUCCESS : KTR_DATA_ERROR;
}

}  // namespace

s32 serve_image_packet(const LinuxRequest& request) {
  // Without the whole packet header there is no packet to speak of.
  if (request.inSize < kPacketOffset + ip::kHeaderSize) return request.finish(KTR_SHORT_READ);
  const u8* bytes = request.in + kPacketOffset;
  Packet packet{bytes, u32{request::load16(bytes, ip::kSizeField)} * kBytesPerKiB,
                request::load16(bytes, ip::kIndexField), request::load16(bytes, ip::kCountField), false};
  packet.whole = u64{request.inSize} >= u64{packet.size} + kPacketOffset;
  if (packet.whole && gather_for_platform_driver(packet) == KTR_SUCCESS) return request.finish(KTR_SUCCESS);
  if (write_to_packet_files(packet) == KTR_SUCCESS) return request.finish(KTR_SUCCESS);
  return request.finish(write_to_proc_files(packet));
}

}  // namespace ktr
