// Adding one address to a caller's list: the count always moves, so that it
// ends as the number of addresses, and 16 tells that an entry did not fit.
#include <ktrbas/support/network.h>

#include <cstring>

#include "support/ip_address_text.h"

namespace {

// The copy of text in a fixed field, cut to fit with its terminator.
template <size_t N>
void copy_text(astring (&field)[N], const char* text) {
  size_t length = strnlen(text, N - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

}  // namespace

extern "C" {

s32 InetAddrStrListAddAddrStr(u16 family, const astring* text, InetAddrStr* list, u32 capacity, u32* count) {
  if (count == nullptr) return KTR_INVALID_PARAMETER;
  if (list != nullptr) {
    if (text == nullptr) return KTR_INVALID_PARAMETER;
    if (*count >= capacity) {
      ++*count;
      return KTR_BUFFER_TOO_SMALL;
    }
    InetAddrStr& entry = list[*count];
    entry.family = family;
    entry.reserved = 0;
    copy_text(entry.text, text);
  }
  ++*count;
  return KTR_SUCCESS;
}

s32 InetAddrStrListAddAddrBin(u32 family, const void* bytes, u32 length, InetAddrStr* list, u32 capacity,
                              u32* count) {
  if (count == nullptr) return KTR_INVALID_PARAMETER;
  if (list != nullptr) {
    if (*count >= capacity) {
      ++*count;
      return KTR_BUFFER_TOO_SMALL;
    }
    char text[INET_ADDR_STR_SIZE];
    u32 size = sizeof text;
    s32 status = InetAddrNetworkToUTF8(family, bytes, length, text, &size);
    if (status != KTR_SUCCESS) return status;
    InetAddrStr& entry = list[*count];
    entry.family = static_cast<u16>(family);
    entry.reserved = 0;
    std::memcpy(entry.text, text, size);
  }
  ++*count;
  return KTR_SUCCESS;
}

s32 IPAddrStrListAddAddr(u32 address, IPAddrStr* textList, u32 capacity, u32* count) {
  if (count == nullptr) return KTR_INVALID_PARAMETER;
  if (textList != nullptr) {
    if (*count >= capacity) {
      ++*count;
      return KTR_BUFFER_TOO_SMALL;
    }
    static_assert(sizeof textList->text == ktr::kDottedQuadSize);
    ktr::format_dotted_quad(address, textList[*count].text);
  }
  ++*count;
  return KTR_SUCCESS;
}

}  // extern "C"
