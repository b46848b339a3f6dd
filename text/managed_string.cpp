// Growth and appends shared by SSUTF8Str and SSUCS2Str. Both keep a terminated
// text, a capacity in bytes and a length in units; only the unit differs.
#include "text/managed_string.h"

#include <ktrbas/support/memory.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "text/utf_transcode.h"

// Callers see these records: text pointer, capacity, length, with no padding.
static_assert(sizeof(SSUTF8Str) == sizeof(astring*) + 8);
static_assert(offsetof(SSUTF8Str, capacity) == sizeof(astring*));
static_assert(offsetof(SSUTF8Str, length) == sizeof(astring*) + 4);
static_assert(sizeof(SSUCS2Str) == sizeof(ustring*) + 8);
static_assert(offsetof(SSUCS2Str, capacity) == sizeof(ustring*));
static_assert(offsetof(SSUCS2Str, length) == sizeof(ustring*) + 4);

namespace {

constexpr u32 kDoublingLimit = 0xFFFFF;  // above this, grow by a quarter

template <typename String>
using UnitOf = std::remove_pointer_t<decltype(String::pStr)>;

// Makes room for extra more units and the terminator.
template <typename String>
s32 reserve(String* string, u32 extra) {
  if (!string || !string->pStr) return KTR_BAD_ARGUMENT;
  using Unit = UnitOf<String>;
  u64 need = (static_cast<u64>(string->length) + extra + 1) * sizeof(Unit);
  if (need <= string->capacity) return KTR_SUCCESS;
  u32 capacity = ktr::grown_capacity(string->capacity, need);
  if (capacity == 0) return KTR_OUT_OF_MEMORY;
  void* grown = SMReAllocMem(string->pStr, capacity);
  if (!grown) return KTR_OUT_OF_MEMORY;
  string->pStr = static_cast<Unit*>(grown);
  string->capacity = capacity;
  return KTR_SUCCESS;
}

template <typename String>
UnitOf<String>* alloc(String* string, u32 size) {
  using Unit = UnitOf<String>;
  if (!string) return nullptr;
  string->pStr = nullptr;
  if (size == 0) return nullptr;
  // A UCS-2 buffer of one byte could not hold the zero unit: it starts one unit wide.
  if (size < sizeof(Unit)) size = sizeof(Unit);
  auto* text = static_cast<Unit*>(SMAllocMem(size));
  if (!text) return nullptr;
  text[0] = 0;
  string->pStr = text;
  string->capacity = size;
  string->length = 0;
  return text;
}

template <typename String>
void release(String* string) {
  if (!string) return;
  SMFreeMem(string->pStr);
  string->pStr = nullptr;
  string->capacity = 0;
  string->length = 0;
}

template <typename String, typename Unit>
s32 append(String* string, const Unit* units, u32 n) {
  if (!string || !string->pStr) return KTR_BAD_ARGUMENT;
  // A string may be appended to itself: find the source again after the
  // buffer has moved.
  auto start = reinterpret_cast<uintptr_t>(string->pStr);
  auto from = reinterpret_cast<uintptr_t>(units);
  bool ownText = from >= start && from - start < string->capacity;
  s32 status = reserve(string, n);
  if (status != KTR_SUCCESS) return status;
  if (ownText) units = string->pStr + (from - start) / sizeof(Unit);
  if (n) std::memmove(string->pStr + string->length, units, n * sizeof(Unit));
  string->length += n;
  string->pStr[string->length] = 0;
  return KTR_SUCCESS;
}

// Converts in two passes straight into the string: the first sizes the result
// and catches invalid input before anything changes.
template <typename String, typename Source, typename Convert>
s32 append_converted(String* string, const Source* source, u32 n, Convert convert) {
  if (!string || !string->pStr) return KTR_BAD_ARGUMENT;
  u32 needed = 0;
  s32 status = convert(source, n, nullptr, 0, &needed);
  if (status != KTR_SUCCESS) return status;
  status = reserve(string, needed);
  if (status != KTR_SUCCESS) return status;
  u32 written = 0;
  status = convert(source, n, string->pStr + string->length, needed, &written);
  if (status != KTR_SUCCESS) return status;  // cannot happen after a sized first pass
  string->length += written;
  string->pStr[string->length] = 0;
  return KTR_SUCCESS;
}

}  // namespace

namespace ktr {

u32 grown_capacity(u32 capacity, u64 need) {
  if (need > 0xFFFFFFFFu) return 0;
  u64 grown = capacity <= kDoublingLimit ? u64{capacity} * 2 : u64{capacity} * 125 / 100;
  if (grown < need) grown = need;
  if (grown > 0xFFFFFFFFu) grown = need;
  return static_cast<u32>(grown);
}

astring* managed_alloc(SSUTF8Str* string, u32 size) { return alloc(string, size); }
ustring* managed_alloc(SSUCS2Str* string, u32 size) { return alloc(string, size); }
void managed_free(SSUTF8Str* string) { release(string); }
void managed_free(SSUCS2Str* string) { release(string); }

s32 managed_append(SSUTF8Str* string, const char* bytes, u32 n) { return append(string, bytes, n); }

s32 managed_append(SSUCS2Str* string, const u16* units, u32 n) { return append(string, units, n); }

s32 managed_append_converted(SSUTF8Str* string, const u16* units, u32 n) {
  return append_converted(string, units, n, ucs2_to_utf8);
}

s32 managed_append_converted(SSUCS2Str* string, const char* bytes, u32 n) {
  return append_converted(string, bytes, n, utf8_to_ucs2);
}

}  // namespace ktr
