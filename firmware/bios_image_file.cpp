/*
 * Holds image bytes behind a request header and reads image files through a stdio stream. Each
 * object is used once: a second allocate or open is refused while the first buffer or stream is
 * held, so neither can leak.
 */
#include "firmware/bios_image_file.h"

#include <ktrbas/firmware/bios.h>
#include <ktrbas/firmware/smbios.h>
#include <ktrbas/support/memory.h>

#include <cstring>
#include <limits>

#include "device/wiped_block.h"

namespace ktr::fw {

ImageRequest::~ImageRequest() { wipe_and_free(bytes_, size_); }

bool ImageRequest::allocate(u64 length) {
  // Added in 64 bits so that a length near 4 GiB is refused below instead of wrapping to a small
  // allocation.
  u64 total = length + kHeader;
  if (bytes_ != nullptr || total > std::numeric_limits<u32>::max()) return false;
  bytes_ = static_cast<u8*>(SMAllocMem(static_cast<u32>(total)));
  if (bytes_ == nullptr) return false;
  size_ = static_cast<u32>(total);
  std::memset(bytes_, 0, size_);
  return true;
}

s32 ImageRequest::send(u32 subFunction, u32 inSize, u32 outSize) {
  return SMBIOSVCmd(subFunction, bytes_, inSize, outSize);
}

ImageFile::~ImageFile() {
  if (stream_ != nullptr) std::fclose(stream_);  // NOLINT(cert-err33-c): read-only stream, nothing to lose on close
}

bool ImageFile::open(const char* path) {
  if (path == nullptr || stream_ != nullptr) return false;
  stream_ = std::fopen(path, "rbe");
  if (stream_ == nullptr) return false;
  s32 size = SMGetFileSize(stream_);
  // The stream stays open here; the destructor closes it.
  if (size < 0) return false;
  size_ = static_cast<u32>(size);
  return true;
}

bool ImageFile::read_all(u8* bytes) {
  if (stream_ == nullptr) return false;
  return std::fread(bytes, 1, size_, stream_) == size_;
}

}  // namespace ktr::fw
