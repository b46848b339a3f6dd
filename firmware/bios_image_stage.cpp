// Staging a BIOS image for the next restart, and cancelling a staged one.
#include <ktrbas/firmware/bios.h>

#include "firmware/bios_image_file.h"
#include "firmware/bios_update_token.h"
#include "firmware/firmware_records.h"
#include "firmware/smbios_request.h"

namespace ktr::fw {
namespace {

// Sub-functions of the update transport.
constexpr u32 kImageWrite = 1;
constexpr u32 kImageReset = 3;

}  // namespace
}  // namespace ktr::fw

extern "C" {

s32 SMBIOSPrepUpdateBIOSImg(const astring* path) {
  using namespace ktr::fw;
  if (!cached_smbios_table().present) return KTR_NOT_PRESENT;
  CmosToken pending{};
  if (find_cmos_token(BIOS_UPDATE_PENDING_TOKEN, pending) != 0) return KTR_NOT_PRESENT;

  ImageFile file;
  if (!file.open(path)) return -1;
  ImageRequest request;
  if (!request.allocate(file.size())) return -1;
  if (!file.read_all(request.data())) return -1;
  if (request.send(kImageWrite, request.size(), kHeaderSize) != 0) return -1;

  // The firmware applies a handed-over image only when the pending token is
  // set; an update that can never happen must not read as staged.
  return set_token(pending) == 0 ? 0 : -1;
}

s32 SMBIOSCancelUpdateBIOSImg(void) {
  using namespace ktr::fw;
  if (!cached_smbios_table().present) return KTR_NOT_PRESENT;
  StackRequest<kHeaderSize> reset;
  if (reset.send(kImageReset) != 0) return -1;
  CmosToken cancelled{};
  if (find_cmos_token(BIOS_UPDATE_CANCELLED_TOKEN, cancelled) != 0) return KTR_NOT_PRESENT;
  // The image is gone once the reset succeeded; the token only tells the
  // firmware why, so failing to set it does not undo the cancel.
  (void)set_token(cancelled);
  return 0;
}

}  // extern "C"
