// Small in-place string routines and number texts.
#include <ktrbas/support/sysservices.h>

#include <cctype>
#include <charconv>
#include <cstring>

namespace {

// The longest text written: 32 binary digits and the terminator.
constexpr size_t kNumberTextSize = 33;

template <typename Convert>
astring* convert_bytes(astring* text, Convert convert) {
  if (text == nullptr) return nullptr;
  // The unsigned char cast keeps bytes from 0x80 up from arriving negative, which tolower and
  // toupper do not accept.
  for (char* p = text; *p != '\0'; ++p) *p = static_cast<char>(convert(static_cast<unsigned char>(*p)));
  return text;
}

}  // namespace

extern "C" {

astring* strlwr(astring* text) { return convert_bytes(text, [](int c) { return std::tolower(c); }); }

astring* strupr(astring* text) { return convert_bytes(text, [](int c) { return std::toupper(c); }); }

astring* strrev(astring* text) {
  if (text == nullptr) return nullptr;
  size_t length = std::strlen(text);
  // j stays one past the right-hand character, so an empty text needs no length - 1; "abc" swaps
  // once and stops at i=1, j=2.
  for (size_t i = 0, j = length; i + 1 < j; ++i, --j) {
    char c = text[i];
    text[i] = text[j - 1];
    text[j - 1] = c;
  }
  return text;
}

s32 dec2bin(astring* buffer, u32 value) {
  if (buffer == nullptr) return 0;
  // The value 0 has no digits here, unlike the other radixes.
  if (value == 0) {
    buffer[0] = '\0';
    return 0;
  }
  // The last of the 33 bytes is held back for the terminator, which to_chars does not write.
  char* end = std::to_chars(buffer, buffer + kNumberTextSize - 1, value, 2).ptr;
  *end = '\0';
  return static_cast<s32>(end - buffer);
}

s32 ltoa(s32 value, astring* buffer, s32 radix) {
  if (buffer == nullptr) return 0;
  if (radix == 2) return dec2bin(buffer, static_cast<u32>(value));
  std::to_chars_result written{};
  char* limit = buffer + kNumberTextSize - 1;
  if (radix == 8 || radix == 16) {
    // The cast gives the two's complement bits: -1 in radix 16 becomes ffffffff, with no sign.
    written = std::to_chars(buffer, limit, static_cast<u32>(value), radix);
  } else {
    // Every radix except 2, 8 and 16 ends up here as signed decimal.
    written = std::to_chars(buffer, limit, value);
  }
  *written.ptr = '\0';
  return static_cast<s32>(written.ptr - buffer);
}

}  // extern "C"
