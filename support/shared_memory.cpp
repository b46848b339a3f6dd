// Named shared memory on System V segments. The segment and its guard set
// share one key. The creating process holds the guard's single unit with the
// undo flag for as long as it keeps the segment: a guard at 0 means a living
// creator, a guard at 1 a segment left over by one that has gone, which the
// next creator takes over.
#include <ktrbas/support/memory.h>
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sharedmem.h>

#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <cerrno>

#include "support/permission_word.h"
#include "support/semaphore_set_stamp.h"
#include "support/shared_memory_record.h"
#include "support/sysv_key.h"
#include "support/sysv_semaphore.h"

static_assert(offsetof(ktr::SharedMemoryRecord, address) == 8);
static_assert(offsetof(ktr::SharedMemoryRecord, guardId) == 12);
static_assert(offsetof(ktr::SharedMemoryRecord, segmentId) == 16);
static_assert(offsetof(ktr::SharedMemoryRecord, created) == 20);
static_assert(sizeof(ktr::SharedMemoryRecord) == 24);

namespace {

constexpr int kOpenMode = 0600;
constexpr s32 kGuardSize = 1;
constexpr s32 kGuardFree = 1;
constexpr u32 kOwnerOnly = OS_SYNC_PERMISSION_OWNER_ONLY;

// The record and its key, or nullptr.
ktr::SharedMemoryRecord* new_record(const astring* name, s32* keyOut) {
  if (name == nullptr) return nullptr;
  auto* record = static_cast<ktr::SharedMemoryRecord*>(
      OSSyncInfoAlloc(name, sizeof(ktr::SharedMemoryRecord), OS_SYNC_KIND_SHARED_MEMORY));
  if (record == nullptr) return nullptr;
  record->address = nullptr;
  record->guardId = 0;
  record->segmentId = -1;
  record->created = FALSE;
  record->reserved = 0;
  if (!ktr::sysv_key_of(&record->header, keyOut)) {
    SMFreeMem(record);
    return nullptr;
  }
  return record;
}

// Takes the guard's unit without waiting; the system gives it back should
// this process end holding it. False while a living creator holds it.
//
// A guard at 0 is not asked for its unit at all: a take with the undo flag
// makes the system keep an undo record for the set even when the take
// fails, and when this process ends the system stamps the set's
// last-operation time as it settles that record. A guard its creator never
// finished would then look finished, and no create would ever take it over.
bool take_guard(s32 guardId) {
  if (ktr::semaphore_value(guardId) == 0) return false;
  return WaitForSemaphore(guardId, 0, TRUE) == KTR_SUCCESS;
}

// Gives the unit back, cancelling the undo that came with it.
void give_guard_back(s32 guardId) { ktr::adjust_semaphore(guardId, 1, true); }

// True when a living process holds the guard. Probing takes the unit and
// gives it back at once.
bool creator_lives(s32 guardId) {
  if (!take_guard(guardId)) return true;
  give_guard_back(guardId);
  return false;
}

// A segment without a guard is normally a creator's that has not made its
// guard yet. When the process that made the segment has ended, it was killed
// in between: the segment is left over like one whose guard is back at 1,
// and without a takeover no create of its name would ever work again.
bool maker_is_gone(s32 key) {
  int id = ::shmget(static_cast<key_t>(key), 0, kOpenMode);
  if (id < 0) return false;
  struct shmid_ds status{};
  if (::shmctl(id, IPC_STAT, &status) != 0 || status.shm_cpid <= 0) return false;
  return ::kill(status.shm_cpid, 0) != 0 && errno == ESRCH;
}

bool attach(ktr::SharedMemoryRecord* record) {
  void* address = ::shmat(record->segmentId, nullptr, 0);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): shmat reports failure as (void*)-1
  if (address == reinterpret_cast<void*>(-1)) return false;
  record->address = address;
  return true;
}

void remove_segment(ktr::SharedMemoryRecord* record) {
  ::shmctl(record->segmentId, IPC_RMID, nullptr);
  record->segmentId = -1;
}

// Undoes a create that got as far as the attach.
void* abandon_attached(ktr::SharedMemoryRecord* record) {
  ::shmdt(record->address);
  if (record->created == TRUE) remove_segment(record);
  SMFreeMem(record);
  return nullptr;
}

}  // namespace

extern "C" {

void* OSSharedMemCreate(const astring* name, u32 size, u32 permissionWord) {
  s32 key = 0;
  ktr::SharedMemoryRecord* record = new_record(name, &key);
  if (record == nullptr) return nullptr;

  record->guardId = OpenSemaphore(key);
  // A guard its creator never finished making (killed before it gave the
  // guard its unit) tells nothing of the segment: it is made again, free,
  // as any create of a semaphore set would make it again.
  if (record->guardId != 0 && ktr::semaphore_set_abandoned(record->guardId)) {
    record->guardId = CreateSemaphore(key, kGuardSize, kGuardFree, kOwnerOnly);
  }
  if (record->guardId != 0 && creator_lives(record->guardId)) {
    SMFreeMem(record);
    return nullptr;
  }

  const int mode = static_cast<int>(ktr::mode_from_permission_word(permissionWord));
  record->segmentId = ::shmget(static_cast<key_t>(key), size, mode | IPC_CREAT | IPC_EXCL);
  if (record->segmentId >= 0) {
    record->created = TRUE;
  } else if (errno == EEXIST && (record->guardId != 0 || maker_is_gone(key))) {
    // Left over by a creator that has gone: take it over as it is. The
    // system refuses when the segment is smaller than size.
    record->segmentId = ::shmget(static_cast<key_t>(key), size, kOpenMode);
    if (record->segmentId < 0) {
      SMFreeMem(record);
      return nullptr;
    }
  } else {
    SMFreeMem(record);
    return nullptr;
  }

  if (!attach(record)) {
    remove_segment(record);
    SMFreeMem(record);
    return nullptr;
  }

  if (record->guardId == 0) {
    record->guardId = CreateSemaphore(key, kGuardSize, kGuardFree, kOwnerOnly);
    if (record->guardId == 0) return abandon_attached(record);
  }
  // The guard is taken without waiting: had another creator taken over
  // since the check above, waiting would last as long as that process.
  if (!take_guard(record->guardId)) return abandon_attached(record);
  return record;
}

void* OSSharedMemOpen(const astring* name) {
  s32 key = 0;
  ktr::SharedMemoryRecord* record = new_record(name, &key);
  if (record == nullptr) return nullptr;

  record->guardId = OpenSemaphore(key);
  if (record->guardId != 0 && !creator_lives(record->guardId)) {
    SMFreeMem(record);
    return nullptr;
  }
  record->segmentId = ::shmget(static_cast<key_t>(key), 0, kOpenMode);
  if (record->segmentId < 0 || !attach(record)) {
    SMFreeMem(record);
    return nullptr;
  }
  // This handle never takes or removes the guard.
  return record;
}

void* OSSharedMemGetAddressPtr(void* handle) {
  ktr::SharedMemoryRecord* record = ktr::shared_memory_record(handle);
  return record != nullptr ? record->address : nullptr;
}

void OSSharedMemFree(void* handle) {
  ktr::SharedMemoryRecord* record = ktr::shared_memory_record(handle);
  if (record == nullptr) return;
  if (record->address != nullptr) ::shmdt(record->address);
  record->address = nullptr;
  if (record->created == TRUE) {
    // The segment goes when the last process detaches from it.
    remove_segment(record);
    give_guard_back(record->guardId);
    DestroySemaphore(record->guardId);
  }
  record->guardId = 0;
  SMFreeMem(record);
}

}  // extern "C"
