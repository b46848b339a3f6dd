// SMBIOSVCmd: the one door of the firmware layer to the device request
// function for general requests.
#include <ktrbas/device/module.h>
#include <ktrbas/firmware/smbios.h>

#include <limits>

#include "firmware/smbios_request.h"

namespace {
namespace rq = ktr::request;
}

namespace ktr::fw {

bool HeapRequest::allocate(u64 dataLength) {
  u64 total = dataLength + kHeaderSize;
  if (total > std::numeric_limits<u32>::max()) return false;
  size_ = static_cast<u32>(total);
  if (!block_.allocate(size_)) return false;
  std::memset(block_.get(), 0, size_);
  return true;
}

s32 HeapRequest::allocate_for_command(u64 dataLength, s32 allocationStatus) {
  if (dataLength + kHeaderSize > std::numeric_limits<u32>::max()) return KTR_INVALID_PARAMETER;
  return allocate(dataLength) ? 0 : allocationStatus;
}

s32 HeapRequest::send(u32 subFunction, u32 inSize, u32 outSize) {
  return SMBIOSVCmd(subFunction, block_.get(), inSize, outSize);
}

}  // namespace ktr::fw

extern "C" {

s32 SMBIOSVCmd(u32 function, void* buffer, u32 inSize, u32 outSize) {
  if (buffer == nullptr) return -1;
  auto* header = static_cast<u8*>(buffer);
  rq::store32(header, rq::kFunction, function);
  // Any way out of the request function that does not write a status reads
  // as a failure.
  rq::set_command_status(header, -1);
  // The handle first: asking for it attaches the device on first use, which
  // installs the request function.
  s32 handle = GetModuleDeviceHandle();
  FERXDeviceIoControlFN request = pfnUHDeviceIOControlG;
  u32 returned = 0;
  if (request == nullptr ||
      request(static_cast<u32>(handle), rq::kGeneralRequest, buffer, inSize, buffer, outSize, &returned, nullptr) == 0) {
    rq::set_driver_status(header, -1);
    rq::set_command_status(header, -1);
    return -1;
  }
  return rq::command_status(header);
}

}  // extern "C"
