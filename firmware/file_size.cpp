// SMGetFileSize: the size of an open stream, its position kept.
#include <ktrbas/firmware/bios.h>

#include <cstdio>
#include <limits>

extern "C" {

s32 SMGetFileSize(FILE* stream) {
  if (stream == nullptr) return -1;
  long position = std::ftell(stream);
  if (position < 0) return -1;
  if (std::fseek(stream, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(stream);
  // Back to where the caller was, whatever the size turned out to be.
  if (std::fseek(stream, position, SEEK_SET) != 0) return -1;
  if (end < 0 || end > std::numeric_limits<s32>::max()) return -1;
  return static_cast<s32>(end);
}

}  // extern "C"
