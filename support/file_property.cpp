// Watching a file for changes by its modification time.
#include <ktrbas/support/memory.h>
#include <ktrbas/support/utilities.h>

#include <sys/stat.h>

#include <cstddef>
#include <cstring>

// Remembers a file's path and modification time and reports a change when a later stat gives
// another time. The record owns its copy of the path. The asserted layout holds with 4-byte
// pointers and no padding: 4 + 8 = 12.
static_assert(sizeof(FileProp) == 12, "a file property record is a path pointer and an s64 time");
static_assert(offsetof(FileProp, pPathFileName) == 0);
static_assert(offsetof(FileProp, lastModifiedTime) == 4);

namespace {

// The file's modification time as the records keep it: the system's 32-bit
// seconds, sign-extended.
bool modification_time(const astring* path, s64* out) {
  struct stat st {};
  if (::stat(path, &st) != 0) return false;
  *out = static_cast<s64>(static_cast<s32>(st.st_mtime));
  return true;
}

}  // namespace

extern "C" {

FileProp* FilePropAlloc(const astring* path) {
  if (path == nullptr) return nullptr;
  s64 modified = 0;
  // The stat comes before the allocations, so a file that cannot be examined yields no record and
  // leaves nothing to free.
  if (!modification_time(path, &modified)) return nullptr;

  size_t bytes = std::strlen(path) + 1;
  auto* copy = static_cast<astring*>(SMAllocMem(static_cast<u32>(bytes)));
  if (copy == nullptr) return nullptr;
  auto* record = static_cast<FileProp*>(SMAllocMem(sizeof(FileProp)));
  if (record == nullptr) {
    SMFreeMem(copy);
    return nullptr;
  }
  std::memcpy(copy, path, bytes);
  record->pPathFileName = copy;
  record->lastModifiedTime = modified;
  return record;
}

booln FilePropIsModified(FileProp* record) {
  if (record == nullptr) return FALSE;
  s64 modified = 0;
  // A file that cannot be examined counts as unmodified and the stored time stays, so the next
  // successful stat is still compared with it.
  if (!modification_time(record->pPathFileName, &modified)) return FALSE;
  // The test is for difference, not for newer: with 100 stored, a file set back to 90 is modified
  // too.
  if (modified == record->lastModifiedTime) return FALSE;
  // The new time becomes the baseline, so one change is reported once.
  record->lastModifiedTime = modified;
  return TRUE;
}

void FilePropFree(FileProp* record) {
  if (record == nullptr) return;
  SMFreeMem(record->pPathFileName);
  SMFreeMem(record);
}

}  // extern "C"
