/*
 * Zeroes heap blocks before freeing them, showing each to an optional process-wide observer in
 * between.
 */
#include "device/wiped_block.h"

#include <ktrbas/support/memory.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<ktr::test::WipedFreeObserver> g_observer{nullptr};

}  // namespace

namespace ktr {

void wipe_and_free(void* block, u32 size) {
  if (block == nullptr) return;
  // Unlike memset, this cannot be optimised away as a dead store before the free.
  explicit_bzero(block, size);
  if (auto observer = g_observer.load(std::memory_order_relaxed)) observer(static_cast<const u8*>(block), size);
  SMFreeMem(block);
}

// Size 0 still asks for one byte, so a null bytes_ means the allocation failed.
WipedBlock::WipedBlock(u32 size) : size_(size), bytes_(static_cast<u8*>(SMAllocMem(size == 0 ? 1 : size))) {
  if (bytes_ != nullptr) std::memset(bytes_, 0, size_);
}

}  // namespace ktr

namespace ktr::test {

void set_wiped_free_observer(WipedFreeObserver observer) { g_observer.store(observer, std::memory_order_relaxed); }

}  // namespace ktr::test
