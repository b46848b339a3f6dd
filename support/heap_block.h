// Owning pointers for blocks from the library's allocator.
#pragma once

#include <ktrbas/support/memory.h>

#include <cstring>

namespace ktr {

// A heap block from SMAllocMem, freed with SMFreeMem unless released.
template <typename T>
class HeapBlock {
 public:
  HeapBlock() = default;
  explicit HeapBlock(T* block) : block_(block) {}
  ~HeapBlock() { SMFreeMem(block_); }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;

  // Allocates count elements; false when the heap is exhausted.
  bool allocate(u32 count) {
    reset(static_cast<T*>(SMAllocMem(count * static_cast<u32>(sizeof(T)))));
    return block_ != nullptr;
  }
  void reset(T* block = nullptr) {
    SMFreeMem(block_);
    block_ = block;
  }
  T* get() const { return block_; }
  T* release() {
    T* block = block_;
    block_ = nullptr;
    return block;
  }
  explicit operator bool() const { return block_ != nullptr; }
  T& operator[](u32 index) const { return block_[index]; }
  T* operator->() const { return block_; }

 private:
  T* block_ = nullptr;
};

// A heap copy of the first length bytes of text, NUL-terminated, or nullptr.
inline char* heap_copy(const char* text, size_t length) {
  auto* copy = static_cast<char*>(SMAllocMem(static_cast<u32>(length + 1)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

inline char* heap_copy(const char* text) { return heap_copy(text, std::strlen(text)); }

}  // namespace ktr
