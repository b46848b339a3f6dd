// A file looked up by locale: the full locale, then its language, then none.
#include <ktrbas/support/installpath.h>
#include <ktrbas/support/memory.h>
#include <ktrbas/text/locale.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "support/heap_block.h"

namespace {

// The longest locale a caller may give, in characters.
constexpr size_t kLocaleMax = 8;
// Every candidate is built in a buffer of this size.
constexpr u32 kCandidateSize = 256;
constexpr char kSeparator = '/';

// The candidate that build(buffer, size) formats, on the heap, when it fits
// and names an existing file; else nullptr.
template <typename Build>
char* existing_candidate(Build build) {
  ktr::HeapBlock<char> candidate;
  if (!candidate.allocate(kCandidateSize)) return nullptr;
  int length = build(candidate.get(), kCandidateSize);
  // A cut path would name some other file.
  if (length < 0 || static_cast<u32>(length) >= kCandidateSize) return nullptr;
  struct stat st;
  if (::stat(candidate.get(), &st) != 0) return nullptr;
  return candidate.release();
}

}  // namespace

extern "C" {

astring* GetLocalizedPathFileName(const astring* base, const astring* directory, const astring* locale,
                                  const astring* subDirectory, const astring* fileName) {
  if (fileName == nullptr || directory == nullptr) return nullptr;
  ktr::HeapBlock<char> localeCopy;
  if (locale != nullptr) {
    size_t length = std::strlen(locale);
    if (length > kLocaleMax) return nullptr;
    localeCopy.reset(ktr::heap_copy(locale, length));
  } else {
    localeCopy.reset(GetOSLocaleName());
  }
  if (!localeCopy) return nullptr;
  if (base == nullptr) base = ".";
  if (subDirectory == nullptr) subDirectory = "";
  // en_US is looked for as en/US, then as en.
  char* underscore = std::strchr(localeCopy.get(), '_');
  if (underscore != nullptr) *underscore = kSeparator;

  const char* localeDirectory = localeCopy.get();
  auto withLocale = [&](char* out, u32 size) {
    return std::snprintf(out, size, "%s%c%s%c%s%c%s%c%s", base, kSeparator, directory, kSeparator, localeDirectory,
                         kSeparator, subDirectory, kSeparator, fileName);
  };
  if (char* found = existing_candidate(withLocale)) return found;
  if (underscore != nullptr) {
    *underscore = '\0';
    if (char* found = existing_candidate(withLocale)) return found;
  }
  return existing_candidate([&](char* out, u32 size) {
    return std::snprintf(out, size, "%s%c%s%c%s%c%s", base, kSeparator, directory, kSeparator, subDirectory,
                         kSeparator, fileName);
  });
}

}  // extern "C"
