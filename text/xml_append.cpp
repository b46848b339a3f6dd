/*
 * Measures the pieces, copies them into one NUL-terminated text on the stack or the heap, and
 * passes that to the buffer in a single append.
 */
#include "text/xml_append.h"

#include <ktrbas/support/memory.h>

#include <cstring>

namespace ktr {

void append_pieces(SSUTF8Str* buffer, std::initializer_list<std::string_view> pieces) {
  size_t total = 0;
  for (std::string_view piece : pieces) total += piece.size();
  if (total == 0 || total >= 0xFFFFFFFFu) return;

  // Tags are short: most are joined on the stack.
  char local[256];
  char* joined = local;
  // 255 bytes and the NUL just fill local; a total of 256 already goes to the heap.
  if (total >= sizeof local) {
    joined = static_cast<char*>(SMAllocMem(static_cast<u32>(total) + 1));
    if (joined == nullptr) return;
  }
  char* p = joined;
  for (std::string_view piece : pieces) {
    std::memcpy(p, piece.data(), piece.size());
    p += piece.size();
  }
  *p = '\0';
  SSUTF8StrNCatUTF8Str(buffer, joined, static_cast<u32>(total));
  if (joined != local) SMFreeMem(joined);
}

}  // namespace ktr
