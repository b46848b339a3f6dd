// Bounded formatting with the C library's vsnprintf.
#include <ktrbas/text/wide_string.h>

#include <cstdarg>
#include <cstdio>

extern "C" {

s32 sprintf_s(astring* dst, size_t size, const astring* format, ...) {
  if (dst == nullptr || format == nullptr || size == 0) return -1;
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(dst, size, format, args);
  va_end(args);
  if (length >= 0 && static_cast<size_t>(length) < size) return length;
  // A cut text is never handed back as if it were the whole one.
  dst[0] = '\0';
  return -1;
}

s32 _snprintf_s(astring* dst, size_t size, size_t count, const astring* format, ...) {
  if (dst == nullptr || format == nullptr || size == 0) return -1;
  va_list args;
  va_start(args, format);
  int result;
  if (count <= size) {
    result = std::vsnprintf(dst, count, format, args);
  } else {
    // count promises more room than dst has: the write is only safe when the
    // whole text and its terminator fit within size, in which case it is the
    // very write vsnprintf(dst, count) would make.
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0 || static_cast<size_t>(length) >= size) {
      result = -1;
    } else {
      result = std::vsnprintf(dst, size, format, args);
    }
  }
  va_end(args);
  return result;
}

}  // extern "C"
