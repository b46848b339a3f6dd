// Byte arrays as hexadecimal text and back: the hex string ("01AB") and the
// hex list ("0x01,0xAB"). Texts are untrusted: reads stay within the text's
// NUL and the size given, writes within the array allocated for it.
#include <ktrbas/support/memory.h>
#include <ktrbas/text/numbers.h>

#include <cctype>
#include <cstring>

#include "text/sm_buffer.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr u32 kHexStringCharsPerByte = 2;  // "AB"
constexpr u32 kHexListCharsPerByte = 5;    // "0xAB,"
constexpr u32 kMaxScanValue = 0xFFFFFFFF;

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What the C library's "%x" reads from [p, end): white space, a sign, an
// optional 0x, hexadecimal digits; the value saturates instead of wrapping.
// False when no number is there.
bool scan_hex(const char* p, const char* end, u32* value) {
  while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p + 1 < end && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      (p + 2 == end || hex_digit_value(p[2]) < 0)) {
    *value = 0;  // "0x" without digits is the number 0
    return true;
  }
  if (p + 1 < end && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  if (p == end || hex_digit_value(*p) < 0) return false;
  u32 result = 0;
  for (; p < end; ++p) {
    int digit = hex_digit_value(*p);
    if (digit < 0) break;
    result = result > (kMaxScanValue >> 4) ? kMaxScanValue : (result << 4) | static_cast<u32>(digit);
  }
  *value = negative ? 0 - result : result;
  return true;
}

void put_hex_byte(char* out, u8 byte) {
  out[0] = kHexDigits[byte >> 4];
  out[1] = kHexDigits[byte & 0x0F];
}

// The length of the text to read: up to its NUL, never beyond size bytes.
u32 text_length(const char* text, u32 size) { return static_cast<u32>(strnlen(text, size)); }

}  // namespace

extern "C" {

astring* BinaryToUTF8Hex(const u8* bytes, u32* size) {
  if (!bytes || !size || *size == 0) return nullptr;
  u32 count = *size;
  if (count > (0xFFFFFFFFu - 1) / kHexStringCharsPerByte) return nullptr;
  u32 textSize = count * kHexStringCharsPerByte + 1;
  auto* text = static_cast<char*>(SMAllocMem(textSize));
  if (!text) return nullptr;
  for (u32 i = 0; i < count; ++i) put_hex_byte(text + i * kHexStringCharsPerByte, bytes[i]);
  text[textSize - 1] = '\0';
  *size = textSize;
  return text;
}

astring* BinaryToUTF8HexList(const u8* bytes, u32* size) {
  if (!bytes || !size || *size == 0) return nullptr;
  u32 count = *size;
  if (count > (0xFFFFFFFFu - 1) / kHexListCharsPerByte) return nullptr;
  auto* text = static_cast<char*>(SMAllocMem(count * kHexListCharsPerByte + 1));
  if (!text) return nullptr;
  char* p = text;
  for (u32 i = 0; i < count; ++i) {
    *p++ = '0';
    *p++ = 'x';
    put_hex_byte(p, bytes[i]);
    p += 2;
    *p++ = ',';
  }
  p[-1] = '\0';  // the last comma goes
  *size = count * kHexListCharsPerByte;
  return text;
}

u8* UTF8HexToBinary(const astring* text, u32* size) {
  if (!text || !size) return nullptr;
  u32 capacity = *size / kHexStringCharsPerByte + 1;
  u32 length = text_length(text, *size);
  ktr::SmBuffer<u8> bytes(capacity);
  if (!bytes) return nullptr;
  // Pairs of characters; an odd last digit is a pair of its own. length is
  // at most the size, so there are never more pairs than capacity.
  u32 count = 0;
  for (u32 at = 0; at < length && count < capacity; at += kHexStringCharsPerByte) {
    u32 end = at + kHexStringCharsPerByte < length ? at + kHexStringCharsPerByte : length;
    u32 value = 0;
    if (!scan_hex(text + at, text + end, &value)) break;
    bytes.get()[count++] = static_cast<u8>(value);
  }
  *size = count;
  return bytes.release();
}

u8* UTF8HexListToBinary(const astring* text, u32* size) {
  if (!text || !size || *size == 0 || *size % kHexListCharsPerByte != 0) return nullptr;
  u32 capacity = *size / kHexListCharsPerByte;
  const char* p = text;
  const char* end = text + text_length(text, *size);
  ktr::SmBuffer<u8> bytes(capacity);
  if (!bytes) return nullptr;
  u32 count = 0;
  while (p < end) {
    const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
    const char* itemEnd = comma ? comma : end;
    if (itemEnd != p) {  // empty items are skipped
      u32 value = 0;
      if (!scan_hex(p, itemEnd, &value)) break;
      // Items above a byte, and more items than the size allows (items
      // shorter than "0xAB"), make the list malformed.
      if (value > 0xFF || count == capacity) {
        *size = 0;
        return nullptr;
      }
      bytes.get()[count++] = static_cast<u8>(value);
    }
    p = comma ? comma + 1 : end;
  }
  *size = count;
  return bytes.release();
}

}  // extern "C"
