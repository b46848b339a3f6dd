// Path names built from the install-path cache.
#include <ktrbas/support/installpath.h>
#include <ktrbas/support/memory.h>

#include <cstdint>
#include <cstring>

#include "support/ascii_case.h"
#include "support/heap_block.h"
#include "support/install_path_types.h"

namespace {

constexpr char kPlaceholder[] = "@zuinstallpath@";
constexpr u32 kPlaceholderLength = sizeof kPlaceholder - 1;
// The longest text (its terminator included) that may carry the placeholder.
constexpr u32 kExpandTextMax = 255;

// Returns the new end so that calls can be chained; no terminator is written.
char* append(char* out, const char* text) {
  size_t length = std::strlen(text);
  std::memcpy(out, text, length);  // NOLINT(bugprone-not-null-terminated-result): the caller terminates the whole path
  return out + length;
}

}  // namespace

extern "C" {

// Looks the directory up twice, first for its size and then for its text, and appends the names
// behind it. The caller owns the returned block, which comes from SMAllocMem.
astring* MakePathFileNameByPIDAndType(s32 productID, u32 pathType, const astring* subDirectory,
                                      const astring* fileName) {
  if (fileName == nullptr) return nullptr;
  u32 pathSize = 0;
  // With a null buffer the lookup reports a path it found as KTR_BUFFER_TOO_SMALL, so here that
  // status is the good outcome.
  if (SUPTMiscGetPathByProductIDandType(productID, pathType, nullptr, &pathSize) != KTR_BUFFER_TOO_SMALL ||
      pathSize == 0) {
    return nullptr;
  }
  bool withSubDirectory = subDirectory != nullptr && subDirectory[0] != '\0';
  // pathSize already counts a terminator. For "/opt/a" (7) and "b.ini" (5) this gives 14, and the
  // finished path takes 13.
  size_t total = pathSize + std::strlen(fileName) + 2;
  if (withSubDirectory) total += std::strlen(subDirectory) + 1;
  ktr::HeapBlock<char> result;
  // The sum is checked as size_t before it is narrowed to the allocator's u32.
  if (total > UINT32_MAX || !result.allocate(static_cast<u32>(total))) return nullptr;
  u32 size = pathSize;
  // The cache lock is not held between the two lookups. Passing the first size as capacity makes a
  // path that has grown since fail instead of overrunning the block.
  if (SUPTMiscGetPathByProductIDandType(productID, pathType, result.get(), &size) != KTR_SUCCESS) return nullptr;
  // Points at the copied terminator, which the next '/' overwrites.
  char* end = result.get() + size - 1;
  if (withSubDirectory) {
    *end++ = '/';
    end = append(end, subDirectory);
  }
  *end++ = '/';
  end = append(end, fileName);
  *end = '\0';
  return result.release();
}

s32 SUPTMiscExpandZuInstallPathString(const astring* text, astring* buffer, u32* sizeInOut) {
  if (sizeInOut == nullptr) return KTR_BAD_ARGUMENT;
  if (text == nullptr) {
    *sizeInOut = 0;
    return KTR_BAD_ARGUMENT;
  }
  // strnlen stops at 255, so longer text yields 256 and is refused; 254 characters is the most
  // accepted.
  u32 textSize = static_cast<u32>(strnlen(text, kExpandTextMax)) + 1;
  if (textSize > kExpandTextMax) {
    *sizeInOut = 0;
    return KTR_FAILED;
  }
  char lower[kExpandTextMax];
  std::memcpy(lower, text, textSize);
  // The lower-case copy serves the search alone; just the first placeholder is replaced.
  const char* found = std::strstr(ktr::to_lower_in_place(lower), kPlaceholder);
  if (found == nullptr) {
    bool fits = textSize <= *sizeInOut;
    *sizeInOut = textSize;
    if (!fits) return KTR_BUFFER_TOO_SMALL;
    if (buffer == nullptr) {
      *sizeInOut = 0;
      return KTR_BAD_ARGUMENT;
    }
    std::memcpy(buffer, text, textSize);
    return KTR_SUCCESS;
  }
  char path[ktr::kInstallPathMax];
  u32 pathSize = sizeof path;
  s32 status = SUPTMiscGetPathByProductIDandType(KTR_PRODUCT_SUITE, KTR_PATH_TYPE_INSTALL, path, &pathSize);
  if (status != KTR_SUCCESS) {
    *sizeInOut = 0;
    return status;
  }
  // "@zuinstallpath@/ini" has size 20; with "/opt/a" (pathSize 7) the result needs 20 + 6 - 15 =
  // 11.
  u32 needed = textSize + (pathSize - 1) - kPlaceholderLength;
  if (needed > *sizeInOut) {
    *sizeInOut = needed;
    return KTR_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr) {
    *sizeInOut = 0;
    return KTR_BAD_ARGUMENT;
  }
  // The text around the placeholder keeps its own case.
  size_t before = static_cast<size_t>(found - lower);
  char* out = buffer;
  std::memcpy(out, text, before);
  out += before;
  std::memcpy(out, path, pathSize - 1);
  out += pathSize - 1;
  // textSize includes the terminator, so this copy also ends the result.
  std::memcpy(out, text + before + kPlaceholderLength, textSize - before - kPlaceholderLength);
  *sizeInOut = needed;
  return KTR_SUCCESS;
}

}  // extern "C"
