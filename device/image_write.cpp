// Writing a whole BIOS image to the firmware-update driver, and resetting
// the image it holds. Each generation of the driver's interface is tried in
// turn; the first one that takes the operation wins.
#include "device/image_update_steps.h"
#include "device/linux_backend_internal.h"
#include "device/request_layout.h"
#include "device/update_driver_files.h"

namespace ktr {
namespace {

namespace ud = update_driver;

// The image type file stays open until the load has finished, because its destructor runs only
// after the return value is computed.
s32 write_to_platform_driver(const u8* image, u32 length) {
  DriverFile imageType(ud::kImageType, O_RDWR);
  if (!imageType.is_open()) return KTR_NOT_PRESENT;
  // The type must be set before "init", which has to precede the load: the "loading" file appears
  // only once the driver expects an image.
  if (!imageType.write_text("mono") || !imageType.write_text("init")) return KTR_DATA_ERROR;
  return load_through_firmware_class(image, length);
}

s32 write_to_rbu_files(const u8* image, u32 length) {
  DriverFile data(ud::kRbuData, O_RDWR);
  DriverFile size(ud::kRbuDataSize, O_RDWR);
  if (!data.is_open() || !size.is_open()) return KTR_NOT_PRESENT;
  // The size goes in ahead of the data, and neither is written unless both files opened.
  if (!size.write_number_line(length)) return KTR_DATA_ERROR;
  return data.write_all(image, length) ? KTR_SUCCESS : KTR_DATA_ERROR;
}

s32 write_to_proc_files(const u8* image, u32 length) {
  DriverFile imageType(ud::kProcImageType, O_RDWR);
  DriverFile data(ud::kProcRbuData, O_RDWR);
  DriverFile size(ud::kProcRbuDataSize, O_RDWR);
  if (!imageType.is_open() || !data.is_open() || !size.is_open()) return KTR_NOT_PRESENT;
  // The chain stops at the first failed write, so no image bytes follow a type or size that was
  // not accepted.
  bool written = imageType.write_text("mono") && size.write_number_line(length) && data.write_all(image, length);
  return written ? KTR_SUCCESS : KTR_DATA_ERROR;
}

// The reset is a switch of type to packet and back, which leaves the driver on mono, the type a
// whole-image write also selects.
bool reset_platform_driver() {
  DriverFile imageType(ud::kImageType, O_RDWR);
  return imageType.is_open() && imageType.write_text("packet") && imageType.write_text("mono");
}

// Both the monolithic and the packet files are tried, and one accepted zero size is enough. A
// failure on the packet side does not take back a monolithic success.
s32 reset_rbu_files() {
  s32 outcome = KTR_NOT_PRESENT;
  {
    DriverFile data(ud::kRbuData, O_RDWR);
    DriverFile size(ud::kRbuDataSize, O_RDWR);
    if (data.is_open() && size.is_open()) outcome = size.write_text("0\n") ? KTR_SUCCESS : KTR_NOT_PRESENT;
  }
  DriverFile packetData(ud::kPacketData, O_RDWR);
  DriverFile packetSize(ud::kPacketDataSize, O_RDWR);
  if (packetData.is_open() && packetSize.is_open() && packetSize.write_text("0\n")) outcome = KTR_SUCCESS;
  return outcome;
}

s32 reset_proc_files() {
  DriverFile imageType(ud::kProcImageType, O_RDWR);
  DriverFile data(ud::kProcRbuData, O_RDWR);
  DriverFile size(ud::kProcRbuDataSize, O_RDWR);
  // Only the size file is written; the other two are opened to confirm that the whole interface is
  // there.
  if (!imageType.is_open() || !data.is_open() || !size.is_open()) return KTR_NOT_PRESENT;
  return size.write_text("0\n") ? KTR_SUCCESS : KTR_DATA_ERROR;
}

}  // namespace

// The header check also keeps the unsigned subtraction below from wrapping. An input of exactly
// the header size passes with length 0.
s32 serve_image_write(const LinuxRequest& request) {
  if (request.inSize < request::kHeaderSize) return request.finish(KTR_SHORT_READ);
  const u8* image = request.in + request::kHeaderSize;
  u32 length = request.inSize - request::kHeaderSize;
  if (write_to_platform_driver(image, length) == KTR_SUCCESS) return request.finish(KTR_SUCCESS);
  if (write_to_rbu_files(image, length) == KTR_SUCCESS) return request.finish(KTR_SUCCESS);
  // Any earlier failure, even a write that broke off midway, leads on to the next interface, and
  // only this last one's status reaches the caller.
  return request.finish(write_to_proc_files(image, length));
}

s32 serve_image_reset(const LinuxRequest& request) {
  if (reset_platform_driver()) return request.finish(KTR_SUCCESS);
  if (reset_rbu_files() == KTR_SUCCESS) return request.finish(KTR_SUCCESS);
  return request.finish(reset_proc_files());
}

}  // namespace ktr
