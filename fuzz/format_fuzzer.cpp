// The formatted-output engine against the system library's vsnprintf for the
// common conversions: d i u x X c s with flags, widths and precisions (given
// or taken from "*"), with "h" and "l", among literal text, into a buffer of
// any size. Stored bytes, result and truncation flag must agree byte for
// byte (the engine returns what it stored, the system library what it would
// have stored). Only forms whose meaning the C standard fixes are built.
#include <ktrbas/text/format.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"

using namespace ktr::fuzz;

namespace {

constexpr int kMaxConversions = 4;
constexpr int kMaxArgs = kMaxConversions * 3;
// Integers and string pointers travel as one word each.
using Word = intptr_t;

s32 ours(astring* buffer, u32 size, booln* truncated, const char* format, ...) {
  va_list args;
  va_start(args, format);
  s32 n = OSvsnprintf(buffer, size, truncated, format, args);
  va_end(args);
  return n;
}

// The reference; its formats are built at run time.
#pragma clang diagnostic ignored "-Wformat-nonliteral"
int theirs(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

struct Case {
  std::string format;
  Word args[kMaxArgs] = {};
  int count = 0;
  std::string strings[kMaxConversions];
};

void add_int(Case& c, Word v) {
  if (c.count < kMaxArgs) c.args[c.count++] = v;
}

// One conversion specification and its arguments.
void add_conversion(Input& in, Case& c, int index) {
  static const char kConversions[] = "diuxXcs";
  char conversion = kConversions[in.byte() % 7];
  bool text = conversion == 'c' || conversion == 's';
  bool is_signed = conversion == 'd' || conversion == 'i';
  uint8_t flags = in.byte();
  c.format += '%';
  if (flags & 1) c.format += '-';
  if ((flags & 2) && is_signed) c.format += '+';
  if ((flags & 4) && is_signed) c.format += ' ';
  if ((flags & 8) && (conversion == 'x' || conversion == 'X')) c.format += '#';
  if ((flags & 16) && !text) c.format += '0';
  if (flags & 32) c.format += (flags & 1) ? "-" : "";  // repeated flags read as one
  uint8_t width = in.byte();
  if (width & 0x80) {
    c.format += '*';
    add_int(c, static_cast<int8_t>(in.byte()));  // negative: left-justified
  } else if (width & 0x40) {
    c.format += std::to_string(width & 0x3F);
  }
  uint8_t precision = in.byte();
  if (conversion != 'c' && (precision & 0x80)) {
    if (precision & 0x40) {
      c.format += ".*";
      add_int(c, static_cast<int8_t>(in.byte()));  // negative: as if absent
    } else {
      c.format += '.';
      if (precision & 0x20) c.format += std::to_string(precision & 0x1F);  // "." alone is 0
    }
  }
  uint8_t length = in.byte() % 4;
  if (!text && length == 1) c.format += 'h';
  if (!text && length == 2) c.format += 'l';
  c.format += conversion;
  if (conversion == 's') {
    c.strings[index] = in.c_line(80);
    add_int(c, reinterpret_cast<Word>(c.strings[index].c_str()));
  } else {
    add_int(c, static_cast<int32_t>(in.u32le()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  check(OSvsnprfAttach() == TRUE, "the format lock is made");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  u32 room = in.byte();
  if (room & 0x80) room = (room & 0x7F) * 8;
  int conversions = 1 + in.byte() % kMaxConversions;
  Case c;
  for (int i = 0; i < conversions; ++i) {
    std::string literal = in.c_line(12);
    for (char& ch : literal) {
      if (ch == '%') ch = '+';
    }
    c.format += literal;
    add_conversion(in, c, i);
  }
  if (in.byte() & 1) c.format += "%%";
  const Word* a = c.args;

  std::string expected(room + 1, '\x7E');
  std::string got(room + 1, '\x7E');
  int full = theirs(expected.data(), room, c.format.c_str(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8],
                    a[9], a[10], a[11]);
  if (full < 0) return 0;
  booln truncated = 2;
  s32 n = ours(got.data(), room, &truncated, c.format.c_str(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8],
               a[9], a[10], a[11]);
  int stored = room == 0 ? 0 : std::min<int>(full, static_cast<int>(room) - 1);
  std::string detail = c.format + " size " + std::to_string(room);
  check(n == stored, "the engine returns what it stored", detail + " got " + std::to_string(n));
  check(got == expected, "the engine stores what the system library stores", detail + ": " + got.substr(0, n + 1));
  check(truncated == (full > stored ? TRUE : FALSE), "the truncation flag tells a dropped character", detail);
  // Without a buffer: the count that would have been stored.
  check(ours(nullptr, room, nullptr, c.format.c_str(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
             a[10], a[11]) == stored,
        "without a buffer the engine counts what it would store", detail);
  return 0;
}
