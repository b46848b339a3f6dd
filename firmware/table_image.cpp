#include "firmware/table_image.h"

#include <algorithm>

namespace ktr::fw {

TableImage::Read TableImage::read(u32 length, u32 spare) {
  u32 count = std::min(length, table_.length);
  if (!request_.allocate(u64{spare_offset(count)} + spare)) return Read::kNoMemory;
  spareSize_ = spare;
  set_read_window(request_.bytes(), table_.address, count, 1);
  if (request_.send(sub::kSmbiosTableRead, kHeaderSize, kHeaderSize + count) != 0) return Read::kRefused;
  length_ = count;
  return Read::kDone;
}

u8* TableImage::release() {
  length_ = 0;
  spareSize_ = 0;
  return request_.release();
}

s32 ImageWindow::read(u32 address) {
  length_ = 0;
  u32 count = 0;
  s32 status = window_length(image_.table(), address, &count);
  if (status != 0) return status;
  u64 offset = u64{address} - image_.table().address;
  if (offset + count > image_.length()) return kBeyondImage;
  bytes_ = image_.bytes() + offset;
  length_ = count;
  return 0;
}

}  // namespace ktr::fw
