// The lower request function of the user-mode path: what the dispatcher does
// not serve itself reaches the Linux kernel drivers from here.
#include <ktrbas/device/dispatcher.h>
#include <ktrbas/device/linux_backend.h>

#include "device/linux_backend_internal.h"
#include "device/request_layout.h"

namespace ktr {

void LinuxRequest::set_status(s32 status) const { request::set_command_status(out, status); }

s32 LinuxRequest::finish(s32 status) const {
  set_status(status);
  return status == KTR_SUCCESS ? TRUE : FALSE;
}

}  // namespace ktr

namespace {

namespace rq = ktr::request;

enum : u32 {
  kImageWrite = 1,
  kImageReset = 3,
  kImageReadBack = 4,
  kImagePacket = 52,
  kAcceptedFirst = 53,
  kAcceptedOther = 55,
  kAcceptedLast = 56,
};

// Room for the function field in the input and the status in the output.
constexpr u32 kSmallestInput = rq::kFunction + 4;
constexpr u32 kSmallestOutput = rq::kCommandStatus + 4;

s32 serve_general(const ktr::LinuxRequest& request) {
  switch (rq::load32(request.in, rq::kFunction)) {
    case kImageWrite: return ktr::serve_image_write(request);
    case kImageReset: return ktr::serve_image_reset(request);
    case kImageReadBack: return ktr::serve_image_read_back(request);
    case kImagePacket: return ktr::serve_image_packet(request);
    case kAcceptedFirst:
    case kAcceptedOther:
    case kAcceptedLast: return request.finish(KTR_SUCCESS);
    default: request.set_status(KTR_NOT_SUPPORTED); return FALSE;
  }
}

}  // namespace

extern "C" {

s32 UMLXDeviceIoControl(u32, u32 requestCode, void* inBuffer, u32 inSize, void* outBuffer, u32 outSize,
                        u32* bytesReturned, void*) {
  if (bytesReturned != nullptr) *bytesReturned = 0;
  bool general = requestCode == KTRBAS_IOCTL_GENERAL;
  bool callingInterface = requestCode == KTRBAS_IOCTL_CALLINTF || requestCode == KTRBAS_IOCTL_CALLINTF_BUFFERS;
  if (!general && !callingInterface) return FALSE;
  // A request too small to name its function or to carry a status back is
  // refused untouched.
  if (inBuffer == nullptr || outBuffer == nullptr || inSize < kSmallestInput || outSize < kSmallestOutput) {
    return FALSE;
  }
  ktr::LinuxRequest request{static_cast<u8*>(inBuffer), inSize, static_cast<u8*>(outBuffer), outSize};
  s32 result = general ? serve_general(request) : ktr::serve_calling_interface(request);
  if (bytesReturned != nullptr && result != FALSE) *bytesReturned = outSize;
  return result;
}

}  // extern "C"
