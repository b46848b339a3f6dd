// The key registry: an INI file in the IPC directory that gives every key
// string a numeric System V key, the same in all processes and for good.
#include <ktrbas/support/key_registry.h>

#include <cstring>

#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>
#include <ktrbas/support/filelock.h>
#include <ktrbas/support/memory.h>
#include <ktrbas/support/sync.h>
#include <ktrbas/text/typevalue.h>

#include "support/heap_block.h"

namespace {

constexpr char kByNameSection[] = "Unique String Name Key Section";
constexpr char kByNumberSection[] = "Unique Numeric Value Key Section";
constexpr u32 kFirstKey = 300001;
constexpr u32 kTypeU32 = 7;
constexpr u32 kLockShared = 1;
constexpr u32 kLockExclusive = 2;
// The key list is grown to the size the reader reports; a registry that keeps
// growing under a shared lock holder must not keep us looping.
constexpr int kListAttempts = 8;

// The registry lock, taken exclusive, or shared where the lock file may not
// be written: such a process can still look keys up.
class RegistryLock {
 public:
  RegistryLock() {
    handle_ = SUPTMiscFileLockCreate(p_gIPCINISemLockName);
    if (handle_ == nullptr) return;
    held_ = SUPTMiscFileLock(handle_, kLockExclusive, TRUE) == KTR_SUCCESS ||
            SUPTMiscFileLock(handle_, kLockShared, TRUE) == KTR_SUCCESS;
  }
  ~RegistryLock() {
    if (handle_ == nullptr) return;
    if (held_) SUPTMiscFileUnLock(handle_);
    SUPTMiscFileLockDestroy(handle_);
  }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
  bool held() const { return held_; }

 private:
  void* handle_ = nullptr;
  bool held_ = false;
};

// The entry keys of a section of the registry, in list, grown to the size
// the reader reports: 0, or the reader's status.
s32 read_entry_keys(const char* registry, const char* section, ktr::HeapBlock<char>* list) {
  u32 capacity = 4;
  if (!list->allocate(capacity)) return KTR_OUT_OF_MEMORY;
  s32 status = KTR_FAILED;
  for (int attempt = 0; attempt < kListAttempts; ++attempt) {
    u32 size = capacity;
    status = ReadINIFileValue_astring(section, nullptr, list->get(), &size, nullptr, 0, registry, TRUE);
    if (status != KTR_BUFFER_TOO_SMALL) break;
    if (!list->allocate(size)) return KTR_OUT_OF_MEMORY;
    capacity = size;
  }
  return status;
}

// A process killed between the two writes of a new key leaves a name entry
// without its number entry. Its number is in use all the same: counted from
// the number entries alone, the next new key string would get it too, and
// two objects would meet on one System V key. Raises highest to the numbers
// of the name entries and sets any when there is one; false when they cannot
// be read.
bool raise_to_named_keys(const char* registry, u32* highest, bool* any) {
  ktr::HeapBlock<char> names;
  s32 status = read_entry_keys(registry, kByNameSection, &names);
  if (status == KTR_INI_SECTION_NOT_FOUND || status == KTR_INI_KEY_NOT_FOUND) return true;
  if (status != KTR_SUCCESS) return false;
  for (const char* name = names.get(); *name != '\0'; name += std::strlen(name) + 1) {
    u32 number = 0;
    u32 size = sizeof number;
    status = ReadINIFileValue_u32(kByNameSection, name, &number, &size, nullptr, 0, registry, TRUE);
    if (status == KTR_SUCCESS) {
      *any = true;
      if (number > *highest) *highest = number;
    } else if (status != KTR_INI_TYPE_MISMATCH) {
      return false;
    }
  }
  return true;
}

// The next free key after the entries of the registry; 0 when the keys are
// exhausted or the entries cannot be read.
u32 next_free_key(const char* registry) {
  ktr::HeapBlock<char> list;
  s32 status = read_entry_keys(registry, kByNumberSection, &list);
  if (status != KTR_SUCCESS && status != KTR_INI_SECTION_NOT_FOUND && status != KTR_INI_KEY_NOT_FOUND) return 0;
  bool any = false;
  u32 highest = kFirstKey;
  if (status == KTR_SUCCESS) {
    any = list.get()[0] != '\0';
    for (const char* entry = list.get(); *entry != '\0'; entry += std::strlen(entry) + 1) {
      u32 number = 0;
      u32 numberSize = sizeof number;
      if (XLTUTF8ToTypeValue(entry, &number, &numberSize, kTypeU32) == KTR_SUCCESS && number > highest) {
        highest = number;
      }
    }
  }
  if (!raise_to_named_keys(registry, &highest, &any)) return 0;
  if (!any) return kFirstKey;
  u32 next = highest + 1;
  return next > kFirstKey - 1 ? next : 0;
}

}  // namespace

extern "C" u32 GetUniqueKeyFromStr(const astring* keyString) {
  if (keyString == nullptr || p_gIPCINIPathFileName == nullptr) return 0;
  RegistryLock lock;
  if (!lock.held()) return 0;
  const char* registry = p_gIPCINIPathFileName;

  u32 key = 0;
  u32 size = sizeof key;
  s32 status = ReadINIFileValue_u32(kByNameSection, keyString, &key, &size, nullptr, 0, registry, TRUE);
  if (status == KTR_SUCCESS) return key;
  // A read that failed (no memory, no lock) says nothing about the
  // entry: a new number for a name that may have one would split the object
  // between processes.
  if (status == KTR_OUT_OF_MEMORY || status == KTR_FAILED) return 0;
  if (status == KTR_CANNOT_OPEN_FOR_READ || status == KTR_NOT_PRESENT) {
    key = kFirstKey;
  } else {
    key = next_free_key(registry);
    if (key == 0) return 0;
  }

  if (WriteINIFileValue_u32(kByNameSection, keyString, &key, sizeof key, registry, TRUE) != KTR_SUCCESS) return 0;
  // The next allocation counts from the numeric entries: without this one the
  // number would be handed out again, so a key whose entry cannot be written
  // is taken back.
  char number[17];
  u32 numberSize = sizeof number;
  if (XLTTypeValueToUTF8(&key, sizeof key, number, &numberSize, kTypeU32) != KTR_SUCCESS ||
      // NOLINTNEXTLINE(readability-suspicious-call-argument): the by-number section maps the number to the name
      WriteINIFileValue_astring(kByNumberSection, number, keyString, static_cast<u32>(std::strlen(keyString)) + 1,
                                registry, TRUE) != KTR_SUCCESS) {
    WriteINIFileValue_u32(kByNameSection, keyString, nullptr, 0, registry, TRUE);
    return 0;
  }
  return key;
}
