// The process's APM context: the named mutex shared by all processes and the
// host system information that selects how the interrupt is raised.
#pragma once

#include <ktrbas/device/module.h>
#include <ktrbas/types.h>

namespace ktr::apm {

struct Context {
  void* lock;
  u8 hostSysInfo[FERX_HOST_SYS_INFO_SIZE];
};

// The context, or nullptr outside APMAttach .. APMDetach.
Context* context();

// A wiped heap buffer for SMI data: cleared when made and before it is freed.
class SmiBytes {
 public:
  explicit SmiBytes(u64 size);
  ~SmiBytes();
  SmiBytes(const SmiBytes&) = delete;
  SmiBytes& operator=(const SmiBytes&) = delete;
  u8* get() const { return bytes_; }
  u32 size() const { return size_; }
  explicit operator bool() const { return bytes_ != nullptr; }

 private:
  u8* bytes_ = nullptr;
  u32 size_ = 0;
};

}  // namespace ktr::apm
