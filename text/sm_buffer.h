// A heap block from SMAllocMem that is freed with SMFreeMem when it goes out
// of scope, unless released to the caller.
#pragma once

#include <ktrbas/support/memory.h>

namespace ktr {

template <typename T>
class SmBuffer {
 public:
  // NULL when count elements do not fit a u32 byte size or the heap is exhausted.
  explicit SmBuffer(u32 count)
      : data_(count > 0xFFFFFFFFu / sizeof(T)
                  ? nullptr
                  : static_cast<T*>(SMAllocMem(static_cast<u32>(count * sizeof(T))))) {}
  ~SmBuffer() { SMFreeMem(data_); }
  SmBuffer(const SmBuffer&) = delete;
  SmBuffer& operator=(const SmBuffer&) = delete;

  T* get() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }
  T* release() {
    T* data = data_;
    data_ = nullptr;
    return data;
  }

 private:
  T* data_;
};

}  // namespace ktr
