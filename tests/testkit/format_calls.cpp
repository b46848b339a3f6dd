/*
 * Wraps the va_list formatters in variadic functions, so that a test can pass the same arguments
 * to the library's engine and to the C library and compare what they write and return.
 */
#include "testkit/format_calls.h"

#include <ktrbas/text/format.h>

#include <cstdarg>
#include <cstdio>

namespace ktr::testkit {

s32 engine_format(char* buffer, u32 size, booln* truncated, const char* format, ...) {
  va_list args;
  va_start(args, format);
  s32 result = __vsnprintf(buffer, size, truncated, format, args);
  va_end(args);
  return result;
}

s32 locked_format(char* buffer, u32 size, booln* truncated, const char* format, ...) {
  va_list args;
  va_start(args, format);
  s32 result = OSvsnprintf(buffer, size, truncated, format, args);
  va_end(args);
  return result;
}

int libc_format(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  return result;
}

std::string engine_text(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  s32 result = __vsnprintf(buffer, sizeof buffer, nullptr, format, args);
  va_end(args);
  // The engine's result, not the first NUL, sets the length, so embedded NULs survive; the output
  // must fit in the 4096 bytes.
  return std::string(buffer, static_cast<size_t>(result));
}

}  // namespace ktr::testkit
