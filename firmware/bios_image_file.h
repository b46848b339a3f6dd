// BIOS image files and the requests that carry image bytes. Image bytes are
// the firmware's own code: every buffer that held them is cleared before it
// is freed.
#pragma once

#include <ktrbas/types.h>

#include <cstdio>

namespace ktr::fw {

// A general request with room for length image bytes after the header,
// cleared when made and again before it is freed.
class ImageRequest {
 public:
  ImageRequest() = default;
  ~ImageRequest();
  ImageRequest(const ImageRequest&) = delete;
  ImageRequest& operator=(const ImageRequest&) = delete;

  // False when the heap is exhausted or the request would not fit 32 bits.
  bool allocate(u64 length);
  u8* bytes() const { return bytes_; }
  u8* data() const { return bytes_ + kHeader; }
  u32 size() const { return size_; }
  u32 length() const { return size_ - kHeader; }
  s32 send(u32 subFunction, u32 inSize, u32 outSize);

 private:
  static constexpr u32 kHeader = 48;
  u8* bytes_ = nullptr;
  u32 size_ = 0;
};

// An image file opened for binary reading and closed with the object.
class ImageFile {
 public:
  ImageFile() = default;
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  // Opens the file and takes its size; false when either fails.
  bool open(const char* path);
  u32 size() const { return size_; }
  // Reads the whole file into bytes (size() of them); false on a short read.
  bool read_all(u8* bytes);

 private:
  std::FILE* stream_ = nullptr;
  u32 size_ = 0;
};

}  // namespace ktr::fw
