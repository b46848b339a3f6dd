// Comparing the resident BIOS image with an image file.
#include <ktrbas/firmware/bios.h>

#include <cstring>

#include "firmware/bios_image_file.h"
#include "firmware/firmware_records.h"
#include "firmware/smbios_request.h"

namespace {

constexpr u32 kImageReadBack = 4;

}  // namespace

extern "C" {

// Both buffers take the file's size, so exactly that many bytes of the resident image are
// compared. KTR_DATA_ERROR means the images differ, while -1 means that no comparison took place.
s32 SMBIOSVerifyResidentBIOSImg(const astring* path) {
  using namespace ktr::fw;
  if (!cached_smbios_table().present) return KTR_NOT_PRESENT;
  ImageFile file;
  if (!file.open(path)) return -1;
  ImageRequest fromFile;
  ImageRequest resident;
  if (!fromFile.allocate(file.size()) || !resident.allocate(file.size())) return -1;
  // Only the header goes in; the whole buffer, image bytes included, comes back.
  if (resident.send(kImageReadBack, kHeaderSize, resident.size()) != 0) return -1;
  if (!file.read_all(fromFile.data())) return -1;
  return std::memcmp(fromFile.data(), resident.data(), file.size()) == 0 ? 0 : KTR_DATA_ERROR;
}

}  // extern "C"
