// The XML buffer's life: allocation, content replacement and release.
#include <ktrbas/support/memory.h>
#include <ktrbas/text/xmlbuf.h>

#include <algorithm>

namespace {

constexpr u32 kMinimumCapacity = 64;
constexpr const char* kDocumentHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

void add_header(SSUTF8Str* buffer, booln header) {
  // The comparison is with TRUE itself, so another nonzero value adds no header.
  if (header == TRUE) SSUTF8StrNCatUTF8Str(buffer, kDocumentHeader, 0);
}

}  // namespace

extern "C" {

SSUTF8Str* XGBufAlloc(u32 size, booln header) {
  auto* buffer = static_cast<SSUTF8Str*>(SMAllocMem(sizeof(SSUTF8Str)));
  if (buffer == nullptr) return nullptr;
  buffer->pStr = nullptr;
  buffer->capacity = 0;
  buffer->length = 0;
  // A size of 10 is raised to 64 here. When the text cannot be allocated the structure is freed
  // too, so the caller has nothing to release.
  if (SSUTF8StrAlloc(buffer, std::max(size, kMinimumCapacity)) == nullptr) {
    SMFreeMem(buffer);
    return nullptr;
  }
  add_header(buffer, header);
  return buffer;
}

// With keep TRUE only the structure goes: the text passes to the caller, who releases it with
// XGBufFreeContent. Otherwise both are freed and NULL is returned.
astring* XGBufFree(SSUTF8Str* buffer, booln keep) {
  if (buffer == nullptr) return nullptr;
  astring* content = nullptr;
  if (keep == TRUE) {
    content = buffer->pStr;
  } else {
    SSUTF8StrFree(buffer);
  }
  SMFreeMem(buffer);
  return content;
}

void XGBufFreeContent(astring* content) { SMFreeMem(content); }

astring* XGBufReAllocContent(SSUTF8Str* buffer, u32 size, booln header) {
  if (buffer == nullptr) return nullptr;
  SSUTF8StrFree(buffer);
  if (SSUTF8StrAlloc(buffer, size) == nullptr) return nullptr;
  add_header(buffer, header);
  // Read after the header is added, since growing the buffer may move the text.
  return buffer->pStr;
}

}  // extern "C"
