// The standard string functions redone for ustrings (16-bit units, host order).
// Like their byte counterparts they trust the caller: no argument checks.
#include <ktrbas/text/wide_string.h>

namespace {

// Differences are reported as unsigned 16-bit values, so "smaller" strings give
// results from 0x8000 up to 0xFFFF rather than negative numbers; callers test
// for zero.
u32 unit_difference(ustring a, ustring b) { return static_cast<u16>(a - b); }

bool in_set(ustring unit, const ustring* set) {
  for (; *set != 0; ++set) {
    if (*set == unit) return true;
  }
  return false;
}

// Maps a-z onto A-Z, so 0x61 becomes 0x41, and leaves all other units alone, accented letters
// included.
ustring fold_ascii_lower(ustring unit) {
  return (unit >= 'a' && unit <= 'z') ? static_cast<ustring>(unit - ('a' - 'A')) : unit;
}

}  // namespace

extern "C" {

u32 Uni_strlen(const ustring* s) {
  u32 n = 0;
  while (s[n] != 0) ++n;
  return n;
}

void Uni_strcpy(ustring* dst, const ustring* src) {
  u32 i = 0;
  do {
    dst[i] = src[i];
  } while (src[i++] != 0);
}

// Does not pad: with n = 5, "abc" writes four units and leaves the fifth as it was. With n = 3 it
// writes no terminator.
void Uni_strncpy(ustring* dst, const ustring* src, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    dst[i] = src[i];
    if (src[i] == 0) break;
  }
}

// The first unit written replaces dst's terminator, so src must not overlap dst.
void Uni_strcat(ustring* dst, const ustring* src) { Uni_strcpy(dst + Uni_strlen(dst), src); }

void Uni_strncat(ustring* dst, const ustring* src, u32 n) {
  if (n == 0) return;
  ustring* end = dst + Uni_strlen(dst);
  for (u32 i = 0; i < n; ++i) {
    end[i] = src[i];
    if (src[i] == 0) return;
  }
  // Reached only when n units were copied without meeting a zero, so dst needs room for its old
  // length plus n + 1 units.
  end[n] = 0;
}

u32 Uni_strcmp(const ustring* a, const ustring* b) {
  u32 i = 0;
  while (a[i] == b[i]) {
    if (a[i] == 0) return 0;
    ++i;
  }
  return unit_difference(a[i], b[i]);
}

u32 Uni_memcmp(const ustring* a, const ustring* b, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    if (a[i] != b[i]) return unit_difference(a[i], b[i]);
  }
  return 0;
}

// The result is signed, unlike that of Uni_strcmp; a zero or negative n compares nothing and gives
// 0.
s32 Uni_strncasecmp(const ustring* a, const ustring* b, s32 n) {
  for (s32 i = 0; i < n; ++i) {
    s32 fa = fold_ascii_lower(a[i]);
    s32 fb = fold_ascii_lower(b[i]);
    if (fa != fb) return fa - fb;
    if (fa == 0) break;
  }
  return 0;
}

ustring* Uni_strchr(const ustring* s, ustring c) {
  for (;; ++s) {
    // Tested before the end check, so a search for 0 returns the terminator's address, not null.
    if (*s == c) return const_cast<ustring*>(s);
    if (*s == 0) return nullptr;
  }
}

ustring* Uni_strstr(const ustring* s, const ustring* t) {
  if (*t == 0) return const_cast<ustring*>(s);
  for (; *s != 0; ++s) {
    // The terminator of s never equals a nonzero t[i], so the match stops there at the latest.
    u32 i = 0;
    while (t[i] != 0 && s[i] == t[i]) ++i;
    if (t[i] == 0) return const_cast<ustring*>(s);
  }
  return nullptr;
}

u32 Uni_strspn(const ustring* s, const ustring* set) {
  u32 n = 0;
  while (s[n] != 0 && in_set(s[n], set)) ++n;
  return n;
}

u32 Uni_strcspn(const ustring* s, const ustring* set) {
  u32 n = 0;
  while (s[n] != 0 && !in_set(s[n], set)) ++n;
  return n;
}

ustring* Uni_strpbrk(const ustring* s, const ustring* set) {
  // Without a hit the count is the whole length, so hit lands on the terminator.
  const ustring* hit = s + Uni_strcspn(s, set);
  return *hit != 0 ? const_cast<ustring*>(hit) : nullptr;
}

ustring* Uni_strset(ustring* s, ustring c) {
  for (ustring* p = s; *p != 0; ++p) *p = c;
  return s;
}

void Uni_strnset(ustring* s, ustring c, u32 n) {
  for (u32 i = 0; i < n; ++i) s[i] = c;
}

ustring* Uni_strrev(ustring* s) {
  u32 length = Uni_strlen(s);
  // j stays one past the unit to swap, so an empty string never computes 0 - 1. "abc" swaps units
  // 0 and 2, then stops at i = 1, j = 2.
  for (u32 i = 0, j = length; i + 1 < j; ++i, --j) {
    ustring unit = s[i];
    s[i] = s[j - 1];
    s[j - 1] = unit;
  }
  return s;
}

}  // extern "C"
