// Bounded copy, append and fill for byte and wide strings. Every function
// checks its whole write against the capacity before writing anything, and
// never reads a destination past its capacity while measuring it.
#include <ktrbas/text/wide_string.h>

#include "text/bounded_status.h"

namespace {

using namespace ktr::bounded;

template <typename Char>
void copy_chars(Char* dst, const Char* src, size_t count) {
  for (size_t i = 0; i < count; ++i) dst[i] = src[i];
}

template <typename Char>
int copy_string(Char* dst, size_t size, const Char* src) {
  if (dst == nullptr || src == nullptr) return kInvalid;
  if (size == 0) return kTooSmall;
  size_t length = bounded_length(src, size);
  if (length == size) return kTooSmall;
  copy_chars(dst, src, length + 1);
  return kOk;
}

// The length of the text in dst and the characters that still fit after it
// before a terminator; false when dst is not terminated within size.
template <typename Char>
bool free_room(const Char* dst, size_t size, size_t* used, size_t* room) {
  *used = bounded_length(dst, size);
  if (*used == size) return false;
  *room = size - *used - 1;  // characters that still fit before a terminator
  return true;
}

// Appends at most limit characters of src and a terminator. With roomForLimit
// the room must hold limit characters whatever src's length, otherwise only
// the characters actually copied.
template <typename Char>
int append_string(Char* dst, size_t size, const Char* src, size_t limit, bool roomForLimit) {
  size_t used = 0, room = 0;
  if (!free_room(dst, size, &used, &room)) return kTooSmall;
  if (roomForLimit && limit > room) return kTooSmall;
  // Measuring src stops at room + 1: anything longer does not fit anyway.
  size_t probe = limit < room + 1 ? limit : room + 1;
  size_t length = bounded_length(src, probe);
  if (length > room) return kTooSmall;
  copy_chars(dst + used, src, length);
  dst[used + length] = 0;
  return kOk;
}

// strncpy: up to n characters of src, the rest of the n padded with zeros.
template <typename Char>
int copy_padded(Char* dst, size_t size, const Char* src, size_t n) {
  if (dst == nullptr || src == nullptr || size == 0) return kInvalid;
  if (n > size) return kTooSmall;
  size_t length = bounded_length(src, n);
  copy_chars(dst, src, length);
  for (size_t i = length; i < n; ++i) dst[i] = 0;
  return kOk;
}

}  // namespace

extern "C" {

s32 strcpy_s(astring* dst, size_t size, const astring* src) { return copy_string(dst, size, src); }

s32 wcscpy_s(wchar_t* dst, size_t size, const wchar_t* src) { return copy_string(dst, size, src); }

s32 strcat_s(astring* dst, size_t size, const astring* src) {
  if (dst == nullptr || src == nullptr) return kInvalid;
  if (size == 0) return kTooSmall;
  return append_string(dst, size, src, size, false);
}

s32 wcscat_s(wchar_t* dst, size_t size, const wchar_t* src) {
  if (dst == nullptr || src == nullptr) return kInvalid;
  if (size == 0) return kTooSmall;
  return append_string(dst, size, src, size, false);
}

s32 strncat_s(astring* dst, size_t size, const astring* src, size_t n) {
  if (dst == nullptr || src == nullptr) return kInvalid;
  if (size == 0) return kTooSmall;
  return append_string(dst, size, src, n, true);
}

s32 strncpy_s(astring* dst, size_t size, const astring* src, size_t n) {
  return copy_padded(dst, size, src, n);
}

s32 wcsncpy_s(wchar_t* dst, size_t size, const wchar_t* src, size_t n) {
  return copy_padded(dst, size, src, n);
}

s32 wcsncat_s(wchar_t* dst, size_t size, const wchar_t* src, size_t n) {
  if (dst == nullptr || src == nullptr || size == 0) return kInvalid;
  return append_string(dst, size, src, n, false);
}

s32 _wcsset_s(wchar_t* s, size_t size, wchar_t c) {
  if (size == 0 || s == nullptr) return kInvalid;
  size_t length = bounded_length(s, size);
  if (length == size) return kInvalid;  // not a string within its capacity
  for (size_t i = 0; i < length; ++i) s[i] = c;
  return kOk;
}

s32 _wcsnset_s(wchar_t* s, size_t size, wchar_t c, size_t n) {
  if (size == 0 || s == nullptr) return kInvalid;
  if (n > size) return kTooSmall;
  for (size_t i = 0; i < n; ++i) s[i] = c;
  return kOk;
}

}  // extern "C"
