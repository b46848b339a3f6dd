/*
 * Records the size of each block reported on its way to the heap and counts those with a nonzero
 * byte. The observer is a plain function, so its results lie in file-wide variables under one
 * mutex; a new WipedBlocks clears them, and two at a time would share them.
 */
#include "testkit/biosapm_wiped_blocks.h"

#include <algorithm>
#include <mutex>

#include "device/wiped_block.h"

namespace ktr::testkit {
namespace {

std::mutex g_mutex;
std::vector<u32> g_sizes;
u32 g_unwiped = 0;

void observe(const u8* block, u32 size) {
  bool zero = std::all_of(block, block + size, [](u8 b) { return b == 0; });
  std::lock_guard lock(g_mutex);
  g_sizes.push_back(size);
  if (!zero) ++g_unwiped;
}

}  // namespace

WipedBlocks::WipedBlocks() {
  std::lock_guard lock(g_mutex);
  g_sizes.clear();
  g_unwiped = 0;
  ktr::test::set_wiped_free_observer(observe);
}

WipedBlocks::~WipedBlocks() { ktr::test::set_wiped_free_observer(nullptr); }

bool WipedBlocks::saw(u32 size) const {
  std::lock_guard lock(g_mutex);
  return std::find(g_sizes.begin(), g_sizes.end(), size) != g_sizes.end();
}

u32 WipedBlocks::unwiped() const {
  std::lock_guard lock(g_mutex);
  return g_unwiped;
}

std::vector<u32> WipedBlocks::sizes() const {
  std::lock_guard lock(g_mutex);
  return g_sizes;
}

}  // namespace ktr::testkit
