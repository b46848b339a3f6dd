// Converting a list from one item separator to another.
#include <ktrbas/support/memory.h>
#include <ktrbas/support/utilities.h>
#include <ktrbas/text/unicode.h>

#include <cstring>
#include <memory>

namespace {

struct HeapFree {
  void operator()(char* block) const { SMFreeMem(block); }
};
using HeapText = std::unique_ptr<char, HeapFree>;

HeapText allocate_text(size_t bytes) { return HeapText(static_cast<char*>(SMAllocMem(static_cast<u32>(bytes)))); }

astring* finish(astring* result, u32 count, u32 size, u32* countOut, u32* sizeOut) {
  if (countOut != nullptr) *countOut = count;
  if (sizeOut != nullptr) *sizeOut = size;
  return result;
}

astring* fail(u32* countOut, u32* sizeOut) { return finish(nullptr, 0, 0, countOut, sizeOut); }

}  // namespace

extern "C" {

astring* UTF8ConvertXSVToYSV(const astring* list, astring from, astring to, u32* countOut, u32* sizeOut) {
  if (from == '\0') return UTF8ConvertNSVToYSV(list, to, countOut, sizeOut);
  if (list == nullptr) return fail(countOut, sizeOut);

  size_t length = std::strlen(list);
  HeapText work = allocate_text(length + 1);
  // Each item is written with one separator after it: the items and the
  // separators between them fit in the list's length, plus one for the
  // separator after the last item and one for the terminator.
  HeapText result = allocate_text(length + 2);
  if (!work || !result) return fail(countOut, sizeOut);
  std::memcpy(work.get(), list, length + 1);

  u32 count = 0;
  size_t used = 0;
  char* cursor = work.get();
  for (;;) {
    char* separator = std::strchr(cursor, from);
    if (separator != nullptr) *separator = '\0';
    char* item = UTF8rtrim(UTF8ltrim(cursor));
    size_t itemLength = std::strlen(item);
    if (itemLength != 0) {
      std::memcpy(result.get() + used, item, itemLength);
      result.get()[used + itemLength] = to;
      used += itemLength + 1;
      ++count;
    }
    if (separator == nullptr) break;
    cursor = separator + 1;
  }
  result.get()[used] = '\0';
  return finish(result.release(), count, static_cast<u32>(used + 1), countOut, sizeOut);
}

astring* UTF8ConvertNSVToYSV(const astring* list, astring to, u32* countOut, u32* sizeOut) {
  if (list == nullptr || list[0] == '\0') return fail(countOut, sizeOut);

  // The items with their zero bytes, up to the closing empty item.
  u32 items = 0;
  size_t itemsBytes = 0;
  while (list[itemsBytes] != '\0') {
    itemsBytes += std::strlen(list + itemsBytes) + 1;
    ++items;
  }
  HeapText result = allocate_text(itemsBytes + 1);
  if (!result) return fail(countOut, sizeOut);
  std::memcpy(result.get(), list, itemsBytes + 1);

  // The zero after each item becomes the separator, except after the last.
  for (size_t i = 0; i + 1 < itemsBytes; ++i) {
    if (result.get()[i] == '\0') result.get()[i] = to;
  }
  return finish(result.release(), items - 1, static_cast<u32>(itemsBytes), countOut, sizeOut);
}

}  // extern "C"
