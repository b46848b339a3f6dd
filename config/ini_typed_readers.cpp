// Numbers and booleans read as the text of a value, with a default for
// values that cannot be had.
//
// Numbers beyond their type's range follow the system library's rules: the
// 32-bit readers use its "%lu" and "%ld" conversions (strtoul and strtol:
// saturated at the type's limits, and for "%lu" a leading "-" negates modulo
// 2^32); the 64-bit readers accumulate modulo 2^64.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <ktrbas/ini/reader.h>
#include <ktrbas/text/numbers.h>

#include "config/ini_format.h"
#include "support/heap_block.h"
#include "text/c_locale_scope.h"

namespace {

template <typename T, typename Convert>
s32 read_typed(const astring* section, const astring* key, T* value, u32* size, const T* defaultValue,
               u32 defaultSize, const astring* path, booln wait, Convert convert) {
  if (size == nullptr || value == nullptr || path == nullptr || *size < sizeof(T)) return KTR_INVALID_PARAMETER;
  s32 status = KTR_FAILED;
  ktr::HeapBlock<char> text;
  if (text.allocate(ktr::ini::kTypedTextSize)) {
    u32 textSize = ktr::ini::kTypedTextSize;
    status = ReadINIFileValue_astring(section, key, text.get(), &textSize, nullptr, 0, path, wait);
    if (status == KTR_SUCCESS) status = convert(text.get(), value);
    if (status == KTR_SUCCESS) return KTR_SUCCESS;
  }
  if (defaultValue != nullptr && defaultSize >= sizeof(T)) {
    std::memcpy(value, defaultValue, sizeof(T));
    *size = sizeof(T);
  } else {
    *size = 0;
  }
  return status;
}

s32 text_to_d64(char* text, d64* value) {
  ktr::CLocaleScope point;
  *value = std::strtod(text, nullptr);
  return KTR_SUCCESS;
}

s32 text_to_s64(char* text, s64* value) {
  *value = ASCIIToSigned64(text);
  return KTR_SUCCESS;
}

s32 text_to_u64(char* text, u64* value) {
  *value = ASCIIToUnSigned64(text);
  return KTR_SUCCESS;
}

s32 text_to_s32(char* text, s32* value) {
  long number = 0;
  if (std::sscanf(text, "%ld", &number) != 1) number = 0;  // NOLINT(cert-err34-c): the INI format reads s32 with %ld
  *value = static_cast<s32>(number);
  return KTR_SUCCESS;
}

s32 text_to_u32(char* text, u32* value) {
  unsigned long number = 0;
  if (std::sscanf(text, "%lu", &number) != 1) number = 0;  // NOLINT(cert-err34-c): the INI format reads u32 with %lu
  *value = static_cast<u32>(number);
  return KTR_SUCCESS;
}

// The first word (bytes up to the first space), TRUE or FALSE in any case.
s32 text_to_booln(char* text, booln* value) {
  char* rest = nullptr;
  const char* word = strtok_r(text, " ", &rest);
  if (word == nullptr) return KTR_INI_TYPE_MISMATCH;
  if (strcasecmp(word, "TRUE") == 0) {
    *value = TRUE;
  } else if (strcasecmp(word, "FALSE") == 0) {
    *value = FALSE;
  } else {
    return KTR_INI_TYPE_MISMATCH;
  }
  return KTR_SUCCESS;
}

}  // namespace

extern "C" {

s32 ReadINIFileValue_d64(const astring* section, const astring* key, d64* value, u32* size, const d64* defaultValue,
                         u32 defaultSize, const astring* path, booln wait) {
  return read_typed(section, key, value, size, defaultValue, defaultSize, path, wait, text_to_d64);
}

s32 ReadINIFileValue_s64(const astring* section, const astring* key, s64* value, u32* size, const s64* defaultValue,
                         u32 defaultSize, const astring* path, booln wait) {
  return read_typed(section, key, value, size, defaultValue, defaultSize, path, wait, text_to_s64);
}

s32 ReadINIFileValue_u64(const astring* section, const astring* key, u64* value, u32* size, const u64* defaultValue,
                         u32 defaultSize, const astring* path, booln wait) {
  return read_typed(section, key, value, size, defaultValue, defaultSize, path, wait, text_to_u64);
}

s32 ReadINIFileValue_s32(const astring* section, const astring* key, s32* value, u32* size, const s32* defaultValue,
                         u32 defaultSize, const astring* path, booln wait) {
  return read_typed(section, key, value, size, defaultValue, defaultSize, path, wait, text_to_s32);
}

s32 ReadINIFileValue_u32(const astring* section, const astring* key, u32* value, u32* size, const u32* defaultValue,
                         u32 defaultSize, const astring* path, booln wait) {
  return read_typed(section, key, value, size, defaultValue, defaultSize, path, wait, text_to_u32);
}

s32 ReadINIFileValue_booln(const astring* section, const astring* key, booln* value, u32* size,
                           const booln* defaultValue, u32 defaultSize, const astring* path, booln wait) {
  return read_typed(section, key, value, size, defaultValue, defaultSize, path, wait, text_to_booln);
}

}  // extern "C"
