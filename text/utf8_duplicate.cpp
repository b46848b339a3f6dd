// Heap copies of UTF-8 strings, freed by the caller with SMFreeMem.
#include <ktrbas/support/memory.h>
#include <ktrbas/text/unicode.h>

#include <cstring>

extern "C" {

astring* UTF8Strdupn(const astring* string, u32* size) {
  if (size) *size = 0;
  if (!string) return nullptr;
  size_t length = std::strlen(string);
  if (length >= 0xFFFFFFFFu) return nullptr;
  auto* copy = static_cast<astring*>(SMAllocMem(static_cast<u32>(length + 1)));
  if (!copy) return nullptr;
  std::memcpy(copy, string, length + 1);
  if (size) *size = static_cast<u32>(length + 1);
  return copy;
}

astring* UTF8Strdup(const astring* string) { return UTF8Strdupn(string, nullptr); }

}  // extern "C"
