// Watches the blocks that held SMI data or image bytes as they go back to
// the heap: their sizes, and whether every byte was zero by then.
//
//   ktr::testkit::WipedBlocks wiped;       // observes until scope end
//   ... SMBIOSPrepUpdateBIOSImg(path) ...
//   EXPECT_TRUE(wiped.saw(48 + length));
#pragma once

#include <ktrbas/types.h>

#include <vector>

namespace ktr::testkit {

class WipedBlocks {
 public:
  WipedBlocks();
  ~WipedBlocks();
  WipedBlocks(const WipedBlocks&) = delete;
  WipedBlocks& operator=(const WipedBlocks&) = delete;

  // Whether a block of this size was freed, wiped.
  bool saw(u32 size) const;
  // Blocks freed with a byte that was not zero.
  u32 unwiped() const;
  std::vector<u32> sizes() const;
};

}  // namespace ktr::testkit
