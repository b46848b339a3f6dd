// UTF-8 and UCS-2 conversions. The input's units, with every lone surrogate
// replaced, must survive UCS-2 -> UTF-8 -> UCS-2 unchanged, each step sized
// by a first call without buffer into a buffer of exactly that size; a
// buffer one byte short must be refused without a write past it. The raw
// units (lone surrogates and all) and the raw bytes as UTF-8 must convert or
// be refused; UTF-8 is read strictly, so bytes that convert are well formed
// and come back byte for byte. Single characters: every value has a UTF-8
// form, and it decodes to the value again exactly when the value is one that
// UTF-8 text may carry (up to 0x10FFFF, no surrogate).
#include <ktrbas/text/unicode.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"

using namespace ktr::fuzz;

namespace {

using Units = std::vector<ustring>;

bool high(ustring u) { return u >= 0xD800 && u <= 0xDBFF; }
bool low(ustring u) { return u >= 0xDC00 && u <= 0xDFFF; }

bool has_lone_surrogate(const Units& units) {
  for (size_t i = 0; i < units.size(); ++i) {
    if (high(units[i]) && i + 1 < units.size() && low(units[i + 1])) {
      ++i;
    } else if (high(units[i]) || low(units[i])) {
      return true;
    }
  }
  return false;
}

Units without_lone_surrogates(Units units) {
  for (size_t i = 0; i < units.size(); ++i) {
    if (high(units[i]) && i + 1 < units.size() && low(units[i + 1])) {
      ++i;
    } else if (high(units[i]) || low(units[i])) {
      units[i] = u'?';
    }
  }
  return units;
}

template <typename T>
T* exact(size_t bytes) {
  return static_cast<T*>(std::malloc(bytes ? bytes : 1));
}

// UCS-2 to UTF-8 through a size query; status, and the text on success.
s32 to_utf8(const Units& units, std::string* text) {
  Units source = units;
  source.push_back(0);
  u32 need = 0;
  s32 status = UCS2StrToUTF8Str(nullptr, &need, source.data());
  if (status != 0) return status;
  check(need >= 1, "a UTF-8 size counts the NUL");
  if (need > 1) {
    u32 size = need - 1;
    char* small = exact<char>(size);
    check(UCS2StrToUTF8Str(small, &size, source.data()) == 16 && size == need - 1,
          "a UTF-8 buffer one byte short is refused, its size kept");
    std::free(small);
  }
  char* buffer = exact<char>(need);
  u32 size = need;
  status = UCS2StrToUTF8Str(buffer, &size, source.data());
  check(status == 0 && size == need, "the UTF-8 conversion fills the size it asked for");
  check(buffer[need - 1] == '\0' && std::strlen(buffer) == need - 1, "the UTF-8 text is NUL-ended");
  text->assign(buffer, need - 1);
  std::free(buffer);
  return 0;
}

// UTF-8 to UCS-2 in the same way.
s32 to_ucs2(const std::string& text, Units* units) {
  u32 need = 0;
  s32 status = UTF8StrToUCS2Str(nullptr, &need, text.c_str());
  if (status != 0) return status;
  check(need >= 2 && need % 2 == 0, "a UCS-2 size counts the zero unit");
  if (need > 2) {
    u32 size = need - 1;
    ustring* small = exact<ustring>(size);
    check(UTF8StrToUCS2Str(small, &size, text.c_str()) == 16 && size == need - 1,
          "a UCS-2 buffer one byte short is refused, its size kept");
    std::free(small);
  }
  ustring* buffer = exact<ustring>(need);
  u32 size = need;
  status = UTF8StrToUCS2Str(buffer, &size, text.c_str());
  check(status == 0 && size == need, "the UCS-2 conversion fills the size it asked for");
  check(buffer[need / 2 - 1] == 0, "the UCS-2 text ends in a zero unit");
  units->assign(buffer, buffer + need / 2 - 1);
  std::free(buffer);
  return 0;
}

void single_character(u32 value) {
  value &= 0x7FFFFFFF;
  char bytes[8] = {};
  u32 count = 6;
  check(UCS4CharToUTF8Chars(bytes, &count, value) == 0 && count >= 1 && count <= 6, "every value has a UTF-8 form");
  if (value == 0) return;  // its form is the terminator
  u32 decoded = 0, taken = 0;
  s32 read = UTF8CharsToUCS4Char(&decoded, bytes, &taken);
  if (value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
    check(read == 0 && decoded == value && taken == count, "a UTF-8 form decodes to its value");
  } else {
    check(read == 257 && decoded == 0, "surrogate values and values above 0x10FFFF are never read");
  }
  ustring units[3] = {};
  u32 unitCount = 2;
  s32 status = UCS4CharToUTF16Chars(units, &unitCount, value);
  if (value > 0x10FFFF) {
    check(status == 257, "values above 0x10FFFF have no UTF-16 form");
    return;
  }
  check(status == 0 && unitCount == (value < 0x10000 ? 1u : 2u), "a UTF-16 form has one or two units");
  if (value >= 0xD800 && value <= 0xDFFF) return;  // a surrogate value stands alone
  check(UTF16CharsToUCS4Char(&decoded, units) == 0 && decoded == value, "a UTF-16 form decodes to its value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  single_character(in.u32le());

  Units raw;
  std::string bytes;
  for (size_t i = 0; i + 1 < size; i += 2) {
    ustring unit = static_cast<ustring>(data[i] | data[i + 1] << 8);
    if (unit == 0) break;
    raw.push_back(unit);
  }
  for (size_t i = 0; i < size && data[i] != 0; ++i) bytes.push_back(static_cast<char>(data[i]));

  // The property: no lone surrogate, no loss.
  Units clean = without_lone_surrogates(raw);
  std::string text;
  check(to_utf8(clean, &text) == 0, "a string without lone surrogates converts to UTF-8");
  Units back;
  check(to_ucs2(text, &back) == 0 && back == clean, "UCS-2 -> UTF-8 -> UCS-2 keeps every unit");

  // The raw units: refused exactly when a surrogate stands alone.
  s32 status = to_utf8(raw, &text);
  check((status == 257) == has_lone_surrogate(raw), "a lone surrogate, and only one, is refused");
  check(status == 0 || status == 257, "UCS-2 text converts or is refused as invalid");

  // The raw bytes as UTF-8: what converts holds no zero unit (no overlong
  // zero) and converts back to the very same bytes.
  Units units;
  status = to_ucs2(bytes, &units);
  check(status == 0 || status == 257, "UTF-8 text converts or is refused as invalid");
  if (status == 0) {
    bool zero = false;
    for (ustring u : units) zero = zero || u == 0;
    check(!zero, "no zero unit comes out of UTF-8 without a zero byte");
    check(to_utf8(units, &text) == 0 && text == bytes, "UTF-8 that converts comes back byte for byte");
  }
  return 0;
}
