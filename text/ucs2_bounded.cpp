// Bounded forms of the UCS-2 copy, append and set functions. capacity is the
// destination's room in code units; no unit at or past it is read or written.
// These return nothing, so a request that does not fit must leave a sound
// string behind: a copy leaves the empty text, an append leaves the
// destination as it was, and the set functions stop at the capacity.
#include <ktrbas/text/unicode.h>
#include <ktrbas/text/wide_string.h>

#include "text/ucs2_length.h"

namespace {

// Units of dst before its terminator, or capacity when it has none inside.
u32 terminated_length(const ustring* dst, u32 capacity) { return ktr::ucs2_length_bounded(dst, capacity); }

void make_empty(ustring* dst, u32 capacity) {
  if (capacity > 0) dst[0] = 0;
}

}  // namespace

extern "C" {

ustring* UCS2Strset_s(ustring* s, u32 capacity, ustring c) {
  if (!s) return s;
  for (u32 i = 0; i < capacity && s[i] != 0; ++i) s[i] = c;
  return s;
}

void UCS2Strnset_s(ustring* s, u32 capacity, ustring c, u32 n) {
  if (!s) return;
  Uni_strnset(s, c, n < capacity ? n : capacity);
}

void UCS2Strcpy_s(ustring* dst, u32 capacity, const ustring* src) {
  if (!dst || capacity == 0) return;
  if (!src || ktr::ucs2_length_bounded(src, capacity) >= capacity) return make_empty(dst, capacity);
  Uni_strcpy(dst, src);
}

void UCS2Strncpy_s(ustring* dst, u32 capacity, const ustring* src, u32 n) {
  if (!dst || capacity == 0) return;
  if (!src) return make_empty(dst, capacity);
  // Uni_strncpy writes the source's units and its terminator, at most n.
  u32 length = ktr::ucs2_length_bounded(src, n);
  u32 writes = length < n ? length + 1 : n;
  if (writes > capacity) return make_empty(dst, capacity);
  Uni_strncpy(dst, src, n);
}

void UCS2Strcat_s(ustring* dst, u32 capacity, const ustring* src) {
  if (!dst || !src) return;
  u32 used = terminated_length(dst, capacity);
  if (used >= capacity) return;
  u32 room = capacity - used;  // units left, the terminator's included
  if (ktr::ucs2_length_bounded(src, room) >= room) return;
  Uni_strcpy(dst + used, src);
}

void UCS2Strncat_s(ustring* dst, u32 capacity, const ustring* src, u32 n) {
  if (!dst || !src || n == 0) return;
  u32 used = terminated_length(dst, capacity);
  if (used >= capacity) return;
  u32 room = capacity - used;
  // Uni_strncat appends at most n units and then a terminator.
  u32 length = ktr::ucs2_length_bounded(src, n);
  if (length + 1 > room) return;
  Uni_strncat(dst, src, n);
}

}  // extern "C"
