// Resolving a host name to its official name and IPv4 addresses, in a way
// that is safe from several threads.
#pragma once

#include <netdb.h>

#include <ktrbas/types.h>

#include "support/heap_block.h"

namespace ktr {

class ResolvedHost {
 public:
  // 0 resolved; -1 the name cannot be resolved; 272 no memory.
  s32 resolve(const char* name);

  const char* official_name() const { return entry_.h_name; }
  // The addresses, each 4 bytes in network order, closed by a NULL.
  char* const* addresses() const { return entry_.h_addr_list; }

 private:
  struct hostent entry_ {};
  HeapBlock<char> work_;
};

}  // namespace ktr
