// The managed strings' engine: growth and appends that report why they failed,
// for the library's own builders (dumps, escapes, XML, logs). The exported
// SSUTF8Str / SSUCS2Str functions are thin wrappers returning text pointers.
#pragma once

#include <ktrbas/text/unicode.h>

namespace ktr {

// Capacity in bytes after growing a buffer of capacity bytes to hold need
// bytes: the larger of need and twice the capacity (up to 0xFFFFF bytes) or
// 125 % of it (above). 0 when need cannot be represented.
u32 grown_capacity(u32 capacity, u64 need);

// Starts an empty string in a new buffer of size bytes (at least one unit);
// the text, or NULL for a size of 0 or no memory. The old buffer is not freed.
astring* managed_alloc(SSUTF8Str* string, u32 size);
ustring* managed_alloc(SSUCS2Str* string, u32 size);
// Frees the buffer and zeroes the record.
void managed_free(SSUTF8Str* string);
void managed_free(SSUCS2Str* string);

// Appends exactly n bytes (units); 0, 271 for a string without buffer, 272
// when the buffer cannot grow. A failed append changes nothing.
s32 managed_append(SSUTF8Str* string, const char* bytes, u32 n);
s32 managed_append(SSUCS2Str* string, const u16* units, u32 n);

// Appends the converted form of a range of n units (bytes) holding no
// terminator; additionally 257 when the range does not convert.
s32 managed_append_converted(SSUTF8Str* string, const u16* units, u32 n);
s32 managed_append_converted(SSUCS2Str* string, const char* bytes, u32 n);

// A managed UTF-8 string released when it goes out of scope.
struct ScopedUtf8Str {
  SSUTF8Str string{};
  ScopedUtf8Str() = default;
  ScopedUtf8Str(const ScopedUtf8Str&) = delete;
  ScopedUtf8Str& operator=(const ScopedUtf8Str&) = delete;
  ~ScopedUtf8Str() { SSUTF8StrFree(&string); }
};

}  // namespace ktr
