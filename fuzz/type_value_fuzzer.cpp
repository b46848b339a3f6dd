// The type-value translation both ways. From the input: a type code and a
// format flag, then the value's bytes (or the text). Every value is turned
// into text through a size query and a buffer of exactly the size asked for
// (one byte less must be refused), and, for the codes and flags whose text
// reads back, translated back and compared. Any text is translated into any
// type into a buffer of the size given; what it yields must fit and must
// turn into text again.
#include <ktrbas/support/network.h>
#include <ktrbas/text/typevalue.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"

using namespace ktr::fuzz;

namespace {

constexpr u32 kFlags[] = {0, XLT_FORMAT_BINARY, XLT_FORMAT_OCTAL, XLT_FORMAT_DECIMAL, XLT_FORMAT_HEX};

u32 fixed_size(u32 code) {
  switch (code) {
    case XLT_TYPE_S8: case XLT_TYPE_U8: return 1;
    case XLT_TYPE_BOOLN: case XLT_TYPE_S16: case XLT_TYPE_U16: return 2;
    case XLT_TYPE_S32: case XLT_TYPE_U32: case XLT_TYPE_LANGID: case XLT_TYPE_TIME: case XLT_TYPE_IPV4: return 4;
    case XLT_TYPE_S64: case XLT_TYPE_U64: case XLT_TYPE_D64: return 8;
    default: return 0;
  }
}

bool is_signed(u32 code) { return code >= XLT_TYPE_S8 && code <= XLT_TYPE_S64; }

// The value as a signed number (signed codes) or unsigned (the others).
s64 number(u32 code, const std::string& value) {
  u64 raw = 0;
  std::memcpy(&raw, value.data(), value.size());
  if (!is_signed(code) || value.size() == 8) return static_cast<s64>(raw);
  u32 bits = static_cast<u32>(value.size() * 8);
  u64 sign = u64{1} << (bits - 1);
  return static_cast<s64>((raw ^ sign) - sign);
}

// Whether the text of this value under this flag reads back as the value.
bool reads_back(u32 code, u32 flag, const std::string& value) {
  switch (code) {
    case XLT_TYPE_BOOLN: case XLT_TYPE_IPV4: case XLT_TYPE_HEXBYTES: case XLT_TYPE_ASTRING: return flag == 0;
    case XLT_TYPE_S64: case XLT_TYPE_U64: return flag == 0 || flag == XLT_FORMAT_DECIMAL;
    case XLT_TYPE_BINARY: return flag == 0 || flag == XLT_FORMAT_HEX;
    case XLT_TYPE_USTRING: return flag == 0;
    default:
      break;
  }
  if (code > XLT_TYPE_U32 || code == XLT_TYPE_S64) return false;  // d64 rounds, language IDs and time do not
  if (flag == 0 || flag == XLT_FORMAT_DECIMAL) return true;
  // Octal and hexadecimal texts of negative numbers are their 32-bit forms.
  return (flag == XLT_FORMAT_OCTAL || flag == XLT_FORMAT_HEX) && number(code, value) >= 0;
}

std::string to_text(const std::string& value, u32 type) {
  u32 need = 0;
  s32 status = XLTTypeValueToUTF8(value.data(), static_cast<u32>(value.size()), nullptr, &need, type);
  if (status != 16) return {};
  check(need >= 1, "a text's size counts its NUL");
  char* buffer = static_cast<char*>(std::malloc(need));
  if (need > 1) {
    u32 size = need - 1;
    check(XLTTypeValueToUTF8(value.data(), static_cast<u32>(value.size()), buffer, &size, type) == 16,
          "a text buffer short of the size asked for is refused");
  }
  u32 size = need;
  status = XLTTypeValueToUTF8(value.data(), static_cast<u32>(value.size()), buffer, &size, type);
  std::string text;
  if (status == 0) {
    check(size >= 1 && size <= need && buffer[size - 1] == '\0', "a text fits the size asked for and is NUL-ended");
    text.assign(buffer, size - 1);
    check(std::strlen(buffer) == size - 1 || (type & 0xFF) == XLT_TYPE_ASTRING, "the size is the text's length + 1");
  }
  std::free(buffer);
  return text;
}

void round_trip(Input& in) {
  u32 code = in.byte() % (XLT_TYPE_HEXBYTES + 1);
  u32 flag = kFlags[in.byte() % 5];
  u32 type = code | flag;
  std::string value;
  if (u32 width = fixed_size(code)) {
    value = in.bytes(width);
    value.resize(width, '\0');
  } else if (code == XLT_TYPE_ASTRING) {
    value = in.c_line(200);
    value.push_back('\0');
  } else if (code == XLT_TYPE_USTRING) {
    // Whole units up to a zero unit; no lone surrogate, which has no UTF-8 form.
    std::u16string units;
    for (std::string raw = in.bytes(200); units.size() * 2 + 1 < raw.size();) {
      char16_t u = static_cast<char16_t>(static_cast<u8>(raw[units.size() * 2]) | static_cast<u8>(raw[units.size() * 2 + 1]) << 8);
      if (u == 0) break;
      units.push_back(u >= 0xD800 && u <= 0xDFFF ? u'?' : u);
    }
    value.assign(reinterpret_cast<const char*>(units.c_str()), units.size() * 2 + 2);
  } else {
    value = in.bytes(120);
    if (value.empty()) value = "x";
  }
  if (code == XLT_TYPE_BOOLN) {
    // Any value but 1 is false, and reads back as 0.
    booln b;
    std::memcpy(&b, value.data(), 2);
    b = b == 1 ? 1 : 0;
    std::memcpy(value.data(), &b, 2);
  }

  std::string text = to_text(value, type);
  if (text.empty() || !reads_back(code, flag, value)) return;
  u32 need = 0;
  s32 status = XLTUTF8ToTypeValue(text.c_str(), nullptr, &need, type);
  check(status == 16, "a size query of a text that reads back asks for room", text);
  char* back = static_cast<char*>(std::malloc(need ? need : 1));
  u32 size = need;
  status = XLTUTF8ToTypeValue(text.c_str(), back, &size, type);
  check(status == 0, "a value's text reads back", text);
  std::string expected = code == XLT_TYPE_HEXBYTES ? value.substr(0, 63) : value;
  check(std::string(back, size) == expected, "a value's text reads back as the value", text);
  std::free(back);
}

void from_text(Input& in) {
  u32 type = in.u32le();
  if (in.byte() & 1) type &= 0xFFFF;  // mostly codes and flags that exist
  u32 capacity = in.byte();
  std::string text = in.c_line(400);
  char* value = static_cast<char*>(std::malloc(capacity ? capacity : 1));
  u32 size = capacity;
  s32 status = XLTUTF8ToTypeValue(text.c_str(), capacity ? value : nullptr, &size, type);
  if (status == 0) {
    check(size <= capacity, "a value read fits its buffer", text);
    // Back to text: no failure of the translation may run past a buffer.
    u32 code = type & 0xFF;
    // A ustring is read up to its zero unit, so only a whole one goes back.
    bool whole = code != XLT_TYPE_USTRING || (size >= 2 && size % 2 == 0 && value[size - 1] == 0 && value[size - 2] == 0);
    if (whole) to_text(std::string(value, size), type);
  } else if (status == 16 && capacity > 0) {
    check(size > capacity, "a value buffer too small reports a larger need", text);
  }
  std::free(value);
}

}  // namespace

// The IPv4 texts need the layer's IP support.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  check(IPSuptAttach() == TRUE, "IP support attaches");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  if (in.byte() & 1) {
    round_trip(in);
  } else {
    from_text(in);
  }
  return 0;
}
