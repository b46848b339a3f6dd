// Typed values written as the text the typed readers take back.
#include <cstdio>
#include <cstring>

#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>
#include <ktrbas/support/memory.h>
#include <ktrbas/text/numbers.h>

#include "config/ini_format.h"
#include "config/ini_ustring.h"
#include "support/heap_block.h"
#include "text/c_locale_scope.h"

namespace {

// Largest binary value in bytes. WriteINIFileValue_ustring stores its string through the binary
// writer, so its own size test (2049 and up refused) must stay in step with this limit.
constexpr u32 kMaxBinaryCount = 2048;
// Room for any "%.8f" text of a double: 309 integer digits, sign, point and 8 decimals.
constexpr size_t kDoubleTextSize = 336;

// The size handed on counts the terminator, so "TRUE" goes out with size 5.
s32 write_text(const astring* section, const astring* key, const char* text, const astring* path, booln wait) {
  return WriteINIFileValue_astring(section, key, text, static_cast<u32>(std::strlen(text)) + 1, path, wait);
}

// Checks the arguments shared by the typed writers: 2 for a missing section,
// key or path, 264 for a value that does not match its size, 0 to write,
// and a deletion (through done) for NULL with size 0.
template <typename T>
bool typed_precheck(const astring* section, const astring* key, const T* value, u32 valueSize, const astring* path,
                    booln wait, s32* done) {
  // Tested first, so that the deletion below is never started with a null section, key or path.
  if (section == nullptr || key == nullptr || path == nullptr) {
    *done = KTR_INVALID_PARAMETER;
    return false;
  }
  // A null value with size 0 deletes, and done then holds the deletion's own status; a null value
  // with size 4, say, is a mismatch and changes nothing.
  if (value == nullptr) {
    *done = valueSize == 0 ? WriteINIFileValue_astring(section, key, nullptr, 0, path, wait) : KTR_INI_TYPE_MISMATCH;
    return false;
  }
  // Only a size too small is refused. For a u32, 3 fails, while 8 passes and the first 4 bytes are
  // used.
  if (valueSize < sizeof(T)) {
    *done = KTR_INI_TYPE_MISMATCH;
    return false;
  }
  return true;
}

// Common path of the number and boolean writers: check, copy the value out, let format turn it
// into NUL-terminated text, store the text. format gets no buffer size, so whatever it writes must
// fit kDoubleTextSize bytes.
template <typename T, typename Format>
s32 write_typed(const astring* section, const astring* key, const T* value, u32 valueSize, const astring* path,
                booln wait, Format format) {
  s32 status = KTR_SUCCESS;
  // A false result does not mean failure: after a deletion that worked, the status returned here
  // is success.
  if (!typed_precheck(section, key, value, valueSize, path, wait, &status)) return status;
  T v;
  // Copied bytewise, so value need not be aligned for T.
  std::memcpy(&v, value, sizeof v);
  // The longest double text takes 309 + 1 + 1 + 8 = 319 bytes, 320 with the NUL; a 64-bit integer
  // needs at most 20 characters and the NUL.
  char text[kDoubleTextSize];
  format(v, text);
  return write_text(section, key, text, path, wait);
}

}  // namespace

extern "C" {

s32 WriteINIFileValue_d64(const astring* section, const astring* key, const d64* value, u32 valueSize,
                          const astring* path, booln wait) {
  // The full "%.8f" text, never cut: a cut number would read back as another value.
  return write_typed(section, key, value, valueSize, path, wait,
                     [](d64 v, char* text) {
                       // The decimal separator of "%.8f" follows the locale. text_to_d64 holds the
                       // same scope around strtod, so writer and reader agree on it; 1.5 is stored
                       // as 1.50000000.
                       ktr::CLocaleScope point;
                       // NOLINTNEXTLINE(cert-err33-c): kDoubleTextSize holds any %.8f text
                       std::snprintf(text, kDoubleTextSize, "%.8f", v);
                     });
}

s32 WriteINIFileValue_s64(const astring* section, const astring* key, const s64* value, u32 valueSize,
                          const astring* path, booln wait) {
  return write_typed(section, key, value, valueSize, path, wait, [](s64 v, char* text) { Signed64ToASCII(text, v); });
}

s32 WriteINIFileValue_u64(const astring* section, const astring* key, const u64* value, u32 valueSize,
                          const astring* path, booln wait) {
  return write_typed(section, key, value, valueSize, path, wait,
                     [](u64 v, char* text) { UnSigned64ToASCII(text, v); });
}

s32 WriteINIFileValue_s32(const astring* section, const astring* key, const s32* value, u32 valueSize,
                          const astring* path, booln wait) {
  // The cast gives "%ld" the long it expects in a variable argument list; text_to_s32 reads with
  // the same conversion.
  return write_typed(section, key, value, valueSize, path, wait,
                     // NOLINTNEXTLINE(cert-err33-c): kDoubleTextSize holds any s32 text
                     [](s32 v, char* text) { std::snprintf(text, kDoubleTextSize, "%ld", static_cast<long>(v)); });
}

s32 WriteINIFileValue_u32(const astring* section, const astring* key, const u32* value, u32 valueSize,
                          const astring* path, booln wait) {
  // Widened as unsigned, so 4294967295 is stored as such and not as -1.
  return write_typed(section, key, value, valueSize, path, wait, [](u32 v, char* text) {
    // NOLINTNEXTLINE(cert-err33-c): kDoubleTextSize holds any u32 text
    std::snprintf(text, kDoubleTextSize, "%lu", static_cast<unsigned long>(v));
  });
}

s32 WriteINIFileValue_booln(const astring* section, const astring* key, const booln* value, u32 valueSize,
                            const astring* path, booln wait) {
  // Only a value equal to TRUE is stored as "TRUE"; every other one, nonzero or not, becomes
  // "FALSE".
  return write_typed(section, key, value, valueSize, path, wait,
                     // NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.strcpy): a literal into kDoubleTextSize bytes
                     [](booln v, char* text) { std::strcpy(text, v == TRUE ? "TRUE" : "FALSE"); });
}

s32 WriteINIFileValue_binary(const astring* section, const astring* key, const u8* bytes, u32 count,
                             const astring* path, booln wait) {
  if (section == nullptr || key == nullptr || path == nullptr) return KTR_INVALID_PARAMETER;
  // Null with count 0 deletes the key; a non-null pointer with count 0 falls to the next test and
  // is refused.
  if (bytes == nullptr && count == 0) return WriteINIFileValue_astring(section, key, nullptr, 0, path, wait);
  if (bytes == nullptr || count == 0 || count > kMaxBinaryCount) return KTR_INI_TYPE_MISMATCH;
  u32 size = count;
  // The block owns the converted text and releases it on every return below, after write_text has
  // used it.
  ktr::HeapBlock<char> text(BinaryToUTF8HexList(bytes, &size));
  if (!text) return KTR_FAILED;
  // An empty conversion is reported as a mismatch, so no empty value is stored for a nonzero
  // count.
  if (text[0] == '\0') return KTR_INI_TYPE_MISMATCH;
  return write_text(section, key, text.get(), path, wait);
}

// The string is stored as its bytes in memory, through the binary writer, with size counted in
// bytes.
s32 WriteINIFileValue_ustring(const astring* section, const astring* key, const ustring* string, u32 size,
                              const astring* path, booln wait) {
  if (section == nullptr || key == nullptr || path == nullptr) return KTR_INVALID_PARAMETER;
  if (string == nullptr) {
    return size == 0 ? WriteINIFileValue_astring(section, key, nullptr, 0, path, wait) : KTR_INI_TYPE_MISMATCH;
  }
  // The limit is tested first, so ustring_size_matches is only called with sizes up to 2048.
  if (size >= 2049 || !ktr::ini::ustring_size_matches(string, size)) return KTR_INI_TYPE_MISMATCH;
  return WriteINIFileValue_binary(section, key, reinterpret_cast<const u8*>(string), size, path, wait);
}

// Picks the writer by type code and leaves the argument checks to it. The code must describe what
// value points to: a u64 passed as kTypeU32 with size 8 passes the size check, and only its first
// 4 bytes are written.
s32 WriteINIPathFileValue(const astring* section, const astring* key, u32 type, const void* value, u32 valueSize,
                          const astring* path, booln wait) {
  using namespace ktr::ini;
  switch (type) {
    case kTypeAstring:
      // Text needs no conversion, so valueSize is passed on as the caller gave it, not measured as
      // in write_text.
      return WriteINIFileValue_astring(section, key, static_cast<const astring*>(value), valueSize, path, wait);
    case kTypeUstring:
      return WriteINIFileValue_ustring(section, key, static_cast<const ustring*>(value), valueSize, path, wait);
    case kTypeBinary:
      return WriteINIFileValue_binary(section, key, static_cast<const u8*>(value), valueSize, path, wait);
    case kTypeBooln:
      return WriteINIFileValue_booln(section, key, static_cast<const booln*>(value), valueSize, path, wait);
    case kTypeU32: return WriteINIFileValue_u32(section, key, static_cast<const u32*>(value), valueSize, path, wait);
    case kTypeS32: return WriteINIFileValue_s32(section, key, static_cast<const s32*>(value), valueSize, path, wait);
    case kTypeU64: return WriteINIFileValue_u64(section, key, static_cast<const u64*>(value), valueSize, path, wait);
    case kTypeS64: return WriteINIFileValue_s64(section, key, static_cast<const s64*>(value), valueSize, path, wait);
    case kTypeD64: return WriteINIFileValue_d64(section, key, static_cast<const d64*>(value), valueSize, path, wait);
    // An unknown code is refused before any writer is called.
    default: return KTR_INVALID_PARAMETER;
  }
}

}  // extern "C"
