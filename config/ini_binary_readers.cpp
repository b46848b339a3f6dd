// Byte arrays and UCS-2 strings, stored as hexadecimal lists ("0x01,0xAB").
#include <cstring>

#include <ktrbas/ini/reader.h>
#include <ktrbas/support/memory.h>
#include <ktrbas/text/numbers.h>

#include "config/ini_format.h"
#include "config/ini_ustring.h"
#include "support/heap_block.h"

namespace {

// Decodes the hexadecimal list text into buffer: 0, -1 (undecodable, or more
// bytes than the buffer holds) or 264 (no bytes).
s32 decode_list(const char* text, u8* buffer, u32* size) {
  // On the way in count is the text length with its terminator, on the way out the number of
  // decoded bytes: "0x01,0xAB" passes 10 and comes back as 2.
  u32 count = static_cast<u32>(std::strlen(text)) + 1;
  ktr::HeapBlock<u8> bytes(reinterpret_cast<u8*>(UTF8HexListToBinary(text, &count)));
  if (!bytes) return KTR_FAILED;
  if (count == 0) return KTR_INI_TYPE_MISMATCH;
  // Refused before size is touched, because the caller still needs it as the buffer's capacity
  // when it falls back to the default.
  if (count > *size) return KTR_FAILED;
  std::memcpy(buffer, bytes.get(), count);
  *size = count;
  return KTR_SUCCESS;
}

s32 read_binary(const astring* section, const astring* key, u8* buffer, u32* size, const u8* defaultValue,
                u32 defaultSize, const astring* path, booln wait) {
  if (size == nullptr || buffer == nullptr || path == nullptr || *size == 0) return KTR_INVALID_PARAMETER;
  // Stands when the allocation below fails; the default is then still delivered, along with this
  // status.
  s32 status = KTR_OUT_OF_MEMORY;
  ktr::HeapBlock<char> text;
  if (text.allocate(ktr::ini::kLineBufferSize)) {
    u32 textSize = ktr::ini::kLineBufferSize;
    // No default is passed here, since it is binary rather than list text; it is applied below.
    status = ReadINIFileValue_astring(section, key, text.get(), &textSize, nullptr, 0, path, wait);
    // A value too long for the text buffer ends the read with size 0 and without the default.
    if (status == KTR_BUFFER_TOO_SMALL) {
      *size = 0;
      return status;
    }
    if (status == KTR_SUCCESS) status = decode_list(text.get(), buffer, size);
    if (status == KTR_SUCCESS) return status;
  }
  if (defaultValue != nullptr && defaultSize != 0) {
    // A default longer than the buffer is cut: 6 bytes into a buffer of 4 copies 4 and sets size
    // to 4. The failure status is still returned, so callers can tell a default from a stored
    // value.
    u32 n = defaultSize < *size ? defaultSize : *size;
    std::memcpy(buffer, defaultValue, n);
    *size = n;
  } else {
    *size = 0;
  }
  return status;
}

}  // namespace

extern "C" {

s32 ReadINIFileValue_binary(const astring* section, const astring* key, u8* buffer, u32* size,
                            const u8* defaultValue, u32 defaultSize, const astring* path, booln wait) {
  return read_binary(section, key, buffer, size, defaultValue, defaultSize, path, wait);
}

s32 ReadINIFileValue_ustring(const astring* section, const astring* key, ustring* buffer, u32* size,
                             const ustring* defaultValue, u32 defaultSize, const astring* path, booln wait) {
  if (defaultValue != nullptr && !ktr::ini::ustring_size_matches(defaultValue, defaultSize)) {
    return KTR_INVALID_PARAMETER;
  }
  // The buffer is handled as raw bytes, so both sizes count bytes, not characters.
  return read_binary(section, key, reinterpret_cast<u8*>(buffer), size, reinterpret_cast<const u8*>(defaultValue),
                     defaultSize, path, wait);
}

}  // extern "C"
