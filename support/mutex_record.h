// The record behind a mutex handle: the common header, then the mutex's own
// fields. An unnamed mutex keeps its local mutex in the third field; a named
// one keeps the mutex file's descriptor there and its local mutex in the
// fourth.
#pragma once

#include <ktrbas/support/sync.h>

namespace ktr {

struct MutexRecord {
  OSSyncInfo header;
  union {
    s32 fd;        // named: the mutex file, -1 while closed
    void* local;   // unnamed: the local mutex
  } slot;
  void* namedLocal;  // named: the local mutex; unnamed: NULL
  booln writable;    // named: the file is open for writing
} __attribute__((packed));

inline bool is_named(const MutexRecord* record) { return record->header.pName != nullptr; }

// The record behind handle when it is a mutex, else nullptr.
inline MutexRecord* mutex_record(void* handle) {
  auto* record = static_cast<MutexRecord*>(handle);
  if (record == nullptr || record->header.kind != OS_SYNC_KIND_MUTEX) return nullptr;
  return record;
}

}  // namespace ktr
