// Readers by value type code, by product, and into heap copies.
#include <cstring>

#include <ktrbas/ini/reader.h>
#include <ktrbas/support/memory.h>
#include <ktrbas/support/utilities.h>

#include "config/ini_format.h"
#include "support/heap_block.h"

namespace {

// ReadINIEnums32Value returns this for unusable arguments or a list that cannot be split, so a
// table value equal to it could not be told apart.
constexpr u32 kEnumInvalid = 0x80000000u;
// The largest value a heap copy grows to.
constexpr u32 kHeapValueLimit = 32768;

// Folds only the ASCII letters, whatever the locale: "A" (65) becomes 65 - 65 + 97 = 97, "a".
// Bytes of multibyte UTF-8 characters must match exactly.
bool equal_ignoring_case(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a);
    unsigned char y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

// The first entry from entry 1 on whose name is text, or nullptr.
const INIEnumMapEntry* find_entry(const INIEnumMapEntry* table, s32 count, const char* text) {
  // Entry 0 is left out because it carries the value for text that matches no name.
  for (s32 i = 1; i < count; ++i) {
    if (table[i].pName != nullptr && equal_ignoring_case(table[i].pName, text)) return &table[i];
  }
  return nullptr;
}

}  // namespace

extern "C" {

// Picks the reader for the type code and passes everything on unchanged, so value and defaultValue
// must point to storage of that type, with sizes in bytes. An unknown code returns without
// touching value or size.
s32 ReadINIPathFileValue(const astring* section, const astring* key, u32 type, void* value, u32* size,
                         const void* defaultValue, u32 defaultSize, const astring* path, booln wait) {
  using namespace ktr::ini;
  switch (type) {
    case kTypeAstring:
      return ReadINIFileValue_astring(section, key, static_cast<astring*>(value), size,
                                      static_cast<const astring*>(defaultValue), defaultSize, path, wait);
    case kTypeUstring:
      return ReadINIFileValue_ustring(section, key, static_cast<ustring*>(value), size,
                                      static_cast<const ustring*>(defaultValue), defaultSize, path, wait);
    case kTypeBinary:
      return ReadINIFileValue_binary(section, key, static_cast<u8*>(value), size,
                                     static_cast<const u8*>(defaultValue), defaultSize, path, wait);
    case kTypeBooln:
      return ReadINIFileValue_booln(section, key, static_cast<booln*>(value), size,
                                    static_cast<const booln*>(defaultValue), defaultSize, path, wait);
    case kTypeU32:
      return ReadINIFileValue_u32(section, key, static_cast<u32*>(value), size, static_cast<const u32*>(defaultValue),
                                  defaultSize, path, wait);
    case kTypeS32:
      return ReadINIFileValue_s32(section, key, static_cast<s32*>(value), size, static_cast<const s32*>(defaultValue),
                                  defaultSize, path, wait);
    case kTypeU64:
      return ReadINIFileValue_u64(section, key, static_cast<u64*>(value), size, static_cast<const u64*>(defaultValue),
                                  defaultSize, path, wait);
    case kTypeS64:
      return ReadINIFileValue_s64(section, key, static_cast<s64*>(value), size, static_cast<const s64*>(defaultValue),
                                  defaultSize, path, wait);
    case kTypeD64:
      return ReadINIFileValue_d64(section, key, static_cast<d64*>(value), size, static_cast<const d64*>(defaultValue),
                                  defaultSize, path, wait);
    default: return KTR_INVALID_PARAMETER;
  }
}

// Returns a heap copy that the caller owns, or nullptr; size gets its byte count, closing NUL
// included. When the value cannot be had but the default was copied into the buffer, that copy is
// returned despite the failed status.
astring* ReadINISectionKeyUTF8Value(const astring* section, const astring* key, const astring* defaultValue,
                                    u32* size, const astring* path, booln wait) {
  if (size != nullptr) *size = 0;
  if (path == nullptr) return nullptr;
  u32 defaultSize = defaultValue != nullptr ? static_cast<u32>(std::strlen(defaultValue)) + 1 : 0;
  ktr::HeapBlock<char> value;
  if (!value.allocate(ktr::ini::kTypedTextSize)) return nullptr;
  u32 valueSize = ktr::ini::kTypedTextSize;
  // Makes the first byte differ from the default's, so a buffer the reader did not write cannot
  // pass the comparison below. For the default "on", "o" is 0x6F and the byte becomes 0x90.
  if (defaultValue != nullptr) value[0] = static_cast<char>(~defaultValue[0]);
  s32 status = ReadINIFileValue_astring(section, key, value.get(), &valueSize, defaultValue, defaultSize, path, wait);
  // The failed read left the size needed in valueSize. The lock is released between the two reads,
  // so a value that outgrows this size meanwhile fails the second one and gives nullptr.
  if (status == KTR_BUFFER_TOO_SMALL && valueSize <= kHeapValueLimit) {
    auto* grown = static_cast<char*>(SMReAllocMem(value.get(), valueSize));
    if (grown == nullptr) return nullptr;
    // The old block already belongs to SMReAllocMem's result, so value must let go of it without
    // freeing it. On the failure above, value still owns the old block and frees it.
    value.release();
    value.reset(grown);
    if (defaultValue != nullptr) value[0] = static_cast<char>(~defaultValue[0]);
    status = ReadINIFileValue_astring(section, key, value.get(), &valueSize, defaultValue, defaultSize, path, wait);
  }
  // Failures before the scan (no file, no lock) leave the buffer alone; only
  // the default's own bytes in place show that it was copied.
  bool defaulted = defaultValue != nullptr && valueSize == defaultSize &&
                   std::memcmp(value.get(), defaultValue, defaultSize) == 0;
  if (status != KTR_SUCCESS && !defaulted) return nullptr;
  if (size != nullptr) *size = valueSize;
  return value.release();
}

u32 ReadINIEnums32Value(const astring* section, const astring* key, const INIEnumMapEntry* table, s32 count,
                        booln multi, const astring* path, booln wait) {
  if (key == nullptr || section == nullptr || path == nullptr || table == nullptr || count < 2) return kEnumInvalid;
  ktr::HeapBlock<char> text(ReadINISectionKeyUTF8Value(section, key, nullptr, nullptr, path, wait));
  // Entry 1 stands for a value that could not be read and entry 0 for text that matches no name,
  // hence the minimum of two entries.
  if (!text) return table[1].value;
  if (multi != TRUE) {
    const INIEnumMapEntry* entry = find_entry(table, count, text.get());
    return entry != nullptr ? entry->value : table[0].value;
  }
  u32 items = 0;
  ktr::HeapBlock<char> list(UTF8ConvertXSVToYSV(text.get(), ',', '\0', &items, nullptr));
  if (!list) return kEnumInvalid;
  u32 result = 0;
  const char* item = list.get();
  for (u32 i = 0; i < items; ++i) {
    const INIEnumMapEntry* entry = find_entry(table, count, item);
    // Unknown items add no bits: with a = 1 and b = 4, "a,x,b" gives 1 | 4 = 5, and a list of
    // unknown items alone gives 0, not entry 0's value.
    if (entry != nullptr) result |= entry->value;
    item += std::strlen(item) + 1;
  }
  return result;
}

}  // extern "C"
