// Times as text: the C library's ctime form in local time, without its line
// feed.
#include <ktrbas/text/numbers.h>
#include <ktrbas/text/unicode.h>
#include <ktrbas/text/wide_string.h>

#include <cstring>

namespace {

// ctime_s needs 26 bytes; the text is 24 characters, a line feed and the NUL.
constexpr u32 kCtimeSize = 32;
constexpr u32 kUcs2SourceSize = 128;

}  // namespace

extern "C" {

s32 TimeToUTF8Str(const time_t* time, astring* buffer, u32 size) {
  char text[kCtimeSize];
  if (ctime_s(text, sizeof text, time) != 0) return KTR_FAILED;
  size_t length = std::strlen(text);
  if (length == 0 || size == 0) return KTR_SUCCESS;
  if (!buffer) return KTR_BAD_ARGUMENT;
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, text, length);
  if (length && buffer[length - 1] == '\n') --length;
  buffer[length] = '\0';
  return KTR_SUCCESS;
}

s32 UCS2TimeToStr(const time_t* time, ustring* buffer, u32* size) {
  if (!size) return KTR_FAILED;
  char text[kUcs2SourceSize] = "";
  if (TimeToUTF8Str(time, text, sizeof text) != KTR_SUCCESS) return KTR_FAILED;
  if (UTF8StrToUCS2Str(buffer, size, text) != KTR_SUCCESS || *size < 2) return KTR_FAILED;
  return KTR_SUCCESS;
}

}  // extern "C"
