// Whole-string conversions between ustrings and UTF-8 astrings, with the size
// protocol: no buffer asks for the size, a buffer is filled and the size used
// stored; a buffer that is too small gives 16 and leaves the size alone.
#include <ktrbas/text/unicode.h>

#include <cstring>

#include "text/ucs2_length.h"
#include "text/utf_transcode.h"

extern "C" {

s32 UCS2StrToUTF8Str(astring* buffer, u32* size, const ustring* source) {
  if (!source || !size) return KTR_BAD_ARGUMENT;
  u32 units = ktr::ucs2_length(source);
  u32 bytes = 0;
  s32 status = ktr::ucs2_to_utf8(source, units, buffer, buffer ? *size : 0, &bytes);
  if (status != KTR_SUCCESS) return status;
  if (buffer) {
    if (bytes >= *size) return KTR_BUFFER_TOO_SMALL;  // no room for the NUL
    buffer[bytes] = '\0';
  }
  *size = bytes + 1;
  return KTR_SUCCESS;
}

s32 UTF8StrToUCS2Str(ustring* buffer, u32* size, const astring* source) {
  if (!source || !size) return KTR_BAD_ARGUMENT;
  u32 bytes = static_cast<u32>(std::strlen(source));
  u32 units = 0;
  u32 room = buffer ? *size / 2 : 0;
  s32 status = ktr::utf8_to_ucs2(source, bytes, buffer, room, &units);
  if (status != KTR_SUCCESS) return status;
  if (buffer) {
    if (units >= room) return KTR_BUFFER_TOO_SMALL;  // no room for the zero unit
    buffer[units] = 0;
  }
  *size = 2 * units + 2;
  return KTR_SUCCESS;
}

}  // extern "C"
