// The formatting engine behind __vsnprintf and OSvsnprintf.
#pragma once

#include <ktrbas/types.h>

#include <cstdarg>

namespace ktr::fmt {

// Formats into buffer (NULL: count only) of size bytes; returns the number of
// characters stored. truncated may be NULL.
s32 format(char* buffer, u32 size, booln* truncated, const char* format, va_list args);

}  // namespace ktr::fmt
