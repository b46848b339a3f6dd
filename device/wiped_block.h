// Heap blocks that carry SMI data or firmware image bytes: zeroed before they
// go back to the heap, so neither lingers in freed memory.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// Overwrites size bytes of block with zero and frees it (nullptr is ignored).
void wipe_and_free(void* block, u32 size);

// A block from SMAllocMem, cleared when made and wiped when freed.
class WipedBlock {
 public:
  explicit WipedBlock(u32 size);
  ~WipedBlock() { wipe_and_free(bytes_, size_); }
  WipedBlock(const WipedBlock&) = delete;
  WipedBlock& operator=(const WipedBlock&) = delete;

  u8* get() const { return bytes_; }
  u32 size() const { return size_; }
  explicit operator bool() const { return bytes_ != nullptr; }

 private:
  u32 size_;
  u8* bytes_;
};

}  // namespace ktr

namespace ktr::test {

// Called with each wiped block just before it is freed; nullptr removes it.
using WipedFreeObserver = void (*)(const u8* block, u32 size);
void set_wiped_free_observer(WipedFreeObserver observer);

}  // namespace ktr::test
