// The conversion-specification parser and argument fetcher. Every argument is
// read here, in order, so that the va_list never crosses a function boundary.
#include "text/format_engine.h"

#include <ktrbas/text/format.h>

#include <cstdint>
#include <cstring>

#include "text/format_field.h"
#include "text/format_float.h"
#include "text/format_integer.h"
#include "text/format_sink.h"
#include "text/format_ucs2.h"

namespace ktr::fmt {
namespace {

enum class Length { Default, Short, Long };

// Widths and precisions saturate here, so that digits cannot overflow; the
// padding of such a field is counted, not stored.
constexpr u32 kMaxCount = 0x7FFFFFFF;

// Leaves p on the first character that is not a digit. Without digits the result is 0, so "%.f"
// gets precision 0.
u32 read_count(const char*& p) {
  u32 value = 0;
  while (*p >= '0' && *p <= '9') {
    u32 digit = static_cast<u32>(*p++ - '0');
    // The limit is tested before multiplying. With 214748364 read so far, a 7 gives exactly
    // kMaxCount, while an 8 saturates; once saturated, further digits change nothing.
    value = value > (kMaxCount - digit) / 10 ? kMaxCount : value * 10 + digit;
  }
  return value;
}

// The target's width must match the length modifier, as the pointer arrives untyped. A null target
// drops the count, but its argument has already been consumed.
void store_count(void* target, Length length, u64 count) {
  if (!target) return;
  switch (length) {
    case Length::Short:
      *static_cast<short*>(target) = static_cast<short>(count);
      break;
    case Length::Long:
      *static_cast<long*>(target) = static_cast<long>(count);
      break;
    default:
      *static_cast<int*>(target) = static_cast<int>(count);
      break;
  }
}

// Shared by the normal end and the early exit for a failed string. The result is the stored count,
// not the full length that the C library's vsnprintf would report.
s32 finish(Sink& out, booln* truncated) {
  out.terminate();
  if (out.dropped() && truncated) *truncated = TRUE;
  return static_cast<s32>(out.stored());
}

}  // namespace

s32 format(char* buffer, u32 size, booln* truncated, const char* format, va_list args) {
  if (truncated) *truncated = FALSE;
  Sink out(buffer, size);
  const char* p = format ? format : "";
  for (;;) {
    // strchrnul gives the terminator when no '%' remains, so trailing text is emitted by the same
    // path before the loop ends.
    const char* percent = strchrnul(p, '%');
    if (percent != p) out.put(p, static_cast<u32>(percent - p));
    if (*percent == '\0') break;
    p = percent + 1;

    Spec spec;
    // Flags may come in any order and repeat. A leading zero is taken here, so "%08d" sets the
    // zero flag and leaves 8 as the width.
    for (;; ++p) {
      if (*p == '-') spec.left = true;
      else if (*p == '+') spec.plus = true;
      else if (*p == ' ') spec.space = true;
      else if (*p == '#') spec.alternate = true;
      else if (*p == '0') spec.zero = true;
      else break;
    }
    if (*p == '*') {
      ++p;
      // A starred width is fetched before a starred precision, and both before the value; this
      // order must match the caller's arguments.
      int width = va_arg(args, int);
      if (width < 0) {
        spec.left = true;
        // The magnitude in unsigned arithmetic: INT_MIN stays exact.
        spec.width = 0u - static_cast<u32>(width);
      } else {
        spec.width = static_cast<u32>(width);
      }
    } else {
      spec.width = read_count(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        int precision = va_arg(args, int);
        spec.precision = precision < 0 ? -1 : precision;
      } else {
        spec.precision = static_cast<s32>(read_count(p));
      }
    }
    Length length = Length::Default;
    // The last h or l decides, so "hh" acts as "h".
    for (;; ++p) {
      if (*p == 'h') length = Length::Short;
      else if (*p == 'l') length = Length::Long;
      else if (*p != 'L') break;  // floating arguments are always double
    }

    char conversion = *p;
    if (conversion == '\0') break;  // a specification cut off by the end ends the output
    ++p;
    // The capital forms become their lowercase conversions with a long argument, overriding any h.
    // This must precede the assignment to spec.conversion, which the emitters receive.
    switch (conversion) {
      case 'D':
        length = Length::Long;
        conversion = 'd';
        break;
      case 'O':
        length = Length::Long;
        conversion = 'o';
        break;
      case 'U':
        length = Length::Long;
        conversion = 'u';
        break;
      default:
        break;
    }
    spec.conversion = conversion;

    switch (conversion) {
      case 'd':
      case 'i': {
        // long and int are both 32 bits on this platform.
        s32 value = length == Length::Long ? static_cast<s32>(va_arg(args, long))
                                           : static_cast<s32>(va_arg(args, int));
        // Variadic calls promote short to int, so the value is fetched whole and narrowed
        // afterwards: 65535 under "%hd" becomes -1.
        if (length == Length::Short) value = static_cast<short>(value);
        emit_signed(out, spec, value);
        break;
      }
      case 'o':
      case 'u':
      case 'x':
      case 'X': {
        u32 value = length == Length::Long ? static_cast<u32>(va_arg(args, unsigned long))
                                           : static_cast<u32>(va_arg(args, unsigned int));
        if (length == Length::Short) value = static_cast<unsigned short>(value);
        emit_unsigned(out, spec, value);
        break;
      }
      case 'p': {
        void* pointer = va_arg(args, void*);
        // Only the low 32 bits of the pointer are passed on, with spec.conversion still 'p'.
        emit_unsigned(out, spec, static_cast<u32>(reinterpret_cast<uintptr_t>(pointer)));
        break;
      }
      case 'c': {
        // The explicit length of 1 lets a NUL character be passed as text instead of reading as an
        // empty string.
        char c = static_cast<char>(va_arg(args, int));
        emit_text(out, spec, &c, 1);
        break;
      }
      case 's':
        emit_string(out, spec, va_arg(args, const char*));
        break;
      case 'S':
        // A string that cannot be converted ends the output.
        if (!emit_ucs2(out, spec, va_arg(args, const ustring*))) return finish(out, truncated);
        break;
      case 'n':
        store_count(va_arg(args, void*), length, out.produced());
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
        emit_double(out, spec, va_arg(args, double));
        break;
      // No argument is fetched here, so the conversions that follow still read their own.
      default:
        // "%" and unknown characters print themselves as a one-character field.
        emit_text(out, spec, &conversion, 1);
        break;
    }
  }
  return finish(out, truncated);
}

}  // namespace ktr::fmt

// The engine consumes args, so the caller must not read from it again before va_end.
extern "C" s32 __vsnprintf(astring* buffer, u32 size, booln* truncated, const astring* format,
                           va_list args) {
  return ktr::fmt::format(buffer, size, truncated, format, args);
}
