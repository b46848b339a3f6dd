// Variadic doors to the two formatters that the formatting tests compare:
// the library's engine and the C library's public vsnprintf.
#pragma once

#include <ktrbas/types.h>

#include <cstddef>
#include <string>

namespace ktr::testkit {

// __vsnprintf with the arguments given here.
s32 engine_format(char* buffer, u32 size, booln* truncated, const char* format, ...);
// OSvsnprintf with the arguments given here.
s32 locked_format(char* buffer, u32 size, booln* truncated, const char* format, ...);
// The C library's vsnprintf: the length of the whole output.
int libc_format(char* buffer, size_t size, const char* format, ...);

// The engine's output for a buffer large enough, as a string (NULs kept).
std::string engine_text(const char* format, ...);

}  // namespace ktr::testkit
