// Semaphores, events and shared memory on System V objects: shared objects
// that the supervisor owns, and per-thread objects made and removed again,
// whose names every later process of the slot reuses.
#include <ktrbas/support/key_registry.h>
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sharedmem.h>
#include <ktrbas/support/sync.h>

#include <sys/sem.h>

#include <time.h>

#include <cstring>

#include "soak/soak_names.h"
#include "soak/soak_pool.h"
#include "soak/soak_worker.h"
#include "support/semaphore_record.h"
#include "support/shared_memory_record.h"
#include "testkit/ipc_env.h"
#include "testkit/sync_ipc_dir.h"

namespace soak {

namespace {

bool manual_reset_of(void* handle) { return static_cast<ktr::SemaphoreRecord*>(handle)->manualReset == TRUE; }

// The pool holds kPoolUnits units: never more holders than units.
void pool_semaphore(ThreadContext& c) {
  void* pool = SMSemaphoreOpen(kPoolSemaphore);
  if (pool == nullptr) return c.fail("open of the pool semaphore failed");
  ThreadCell& cell = c.cell();
  set_pool_state(cell, kPoolInCall);
  // No waiting: a unit granted to a sleeping waiter that is killed before it
  // runs again is lost with it, and would drain the pool in a long run.
  s32 status = SMSemaphoreAcquireWait(pool, 0);
  if (status == KTR_SUCCESS) {
    set_pool_state(cell, kPoolHolding);
    // Counted at one moment: a count made cell after cell while others take
    // and give back counts a unit that moved on from a cell already read
    // to one not yet read twice, and sees more holders than units.
    const int holders = count_pool_holders(c.board());
    c.board().pool_counts.fetch_add(1);
    if (holders < 0) c.board().pool_counts_unsettled.fetch_add(1);
    if (holders > kPoolUnits) c.fail(std::to_string(holders) + " holders of " + std::to_string(kPoolUnits) + " units");
    c.linger();
    set_pool_state(cell, kPoolInCall);
    u32 previous = 0;
    status = SMSemaphoreRelease(pool, 1, &previous);
    if (status != KTR_SUCCESS) c.fail("release to the pool returned " + std::to_string(status));
    if (status == KTR_SUCCESS && previous >= static_cast<u32>(kPoolUnits)) {
      c.fail("the pool held " + std::to_string(previous) + " units while one was taken");
    }
  } else if (status != KTR_TIMED_OUT) {
    c.fail("wait on the pool returned " + std::to_string(status));
  }
  set_pool_state(cell, kPoolIdle);
  SMSemaphoreDestroy(pool);
}

// The thread's own semaphore: a left-over set of a killed process is found
// with whatever value it had, so it is drained first.
void own_semaphore(ThreadContext& c) {
  const std::string name = own_name("sem", c.slot(), c.thread());
  void* s = SMSemaphoreCreate(name.c_str(), 2);
  if (s == nullptr) return c.fail("create of " + name + " failed");
  int drained = 0;
  while (SMSemaphoreAcquireWait(s, 0) == KTR_SUCCESS && drained < 40000) ++drained;
  u32 previous = 99;
  if (SMSemaphoreRelease(s, 2, &previous) != KTR_SUCCESS || previous != 0) c.fail("release of 2 on an empty semaphore");
  s32 first = SMSemaphoreAcquireWait(s, 0), second = SMSemaphoreAcquireWait(s, 0), third = SMSemaphoreAcquireWait(s, 0);
  if (first != KTR_SUCCESS || second != KTR_SUCCESS || third != KTR_TIMED_OUT) {
    c.fail("two units gave " + std::to_string(first) + "," + std::to_string(second) + "," + std::to_string(third));
  }
  void* opened = SMSemaphoreOpen(name.c_str());
  if (opened == nullptr) c.fail("open of an existing semaphore failed");
  SMSemaphoreDestroy(opened);  // an open handle leaves the set
  if (SMSemaphoreRelease(s, 1, nullptr) != KTR_SUCCESS) c.fail("the set went with an open handle");
  SMSemaphoreDestroy(s);
  void* gone = SMSemaphoreOpen(name.c_str());
  if (gone != nullptr) c.fail("the owner's destroy left the set");
  SMSemaphoreDestroy(gone);
}

void shared_events(ThreadContext& c) {
  void* manual = SMEventOpen(kManualEvent);
  void* automatic = SMEventOpen(kAutoEvent);
  if (manual == nullptr || automatic == nullptr) {
    c.fail("open of a shared event failed");
  } else {
    if (!manual_reset_of(manual) || manual_reset_of(automatic)) c.fail("an opened event has the wrong style");
    // The supervisor set the manual event and nobody resets it.
    s32 status = SMEventWait(manual, 5000);
    if (status != KTR_SUCCESS) c.fail("wait on the set manual event returned " + std::to_string(status));
    if (SMEventSet(automatic) != KTR_SUCCESS) c.fail("set of the auto event failed");
    status = SMEventWait(automatic, 20);
    if (status != KTR_SUCCESS && status != KTR_TIMED_OUT) c.fail("wait on the auto event returned " + std::to_string(status));
  }
  SMEventDestroy(manual);
  SMEventDestroy(automatic);
}

void own_event(ThreadContext& c) {
  const std::string name = own_name("event", c.slot(), c.thread());
  const booln manualStyle = c.thread() % 2 == 0 ? TRUE : FALSE;
  void* e = SMEventCreate(name.c_str(), manualStyle, FALSE);
  if (e == nullptr) return c.fail("create of " + name + " failed");
  if (SMEventSet(e) != KTR_SUCCESS) c.fail("set of an own event failed");
  if (SMEventWait(e, 0) != KTR_SUCCESS) c.fail("a set event did not pass a wait");
  s32 again = SMEventWait(e, 0);
  if (manualStyle == TRUE ? again != KTR_SUCCESS : again != KTR_TIMED_OUT) {
    c.fail("the second wait on an own event returned " + std::to_string(again));
  }
  if (SMEventReset(e) != KTR_SUCCESS || SMEventWait(e, 0) != KTR_TIMED_OUT) c.fail("a reset event passed a wait");
  void* opened = SMEventOpen(name.c_str());
  if (opened == nullptr || manual_reset_of(opened) != (manualStyle == TRUE)) c.fail("an opened own event differs");
  SMEventDestroy(opened);
  SMEventDestroy(e);
}

// What the guard set of a segment shows: value, last operating process and
// whether any operation was ever made on it. *settingUp tells of a guard
// that a creator killed at its making left at 0 moments ago: creates are
// refused for a short while, until the library takes it for abandoned.
std::string guard_state(const std::string& name, bool* settingUp) {
  *settingUp = false;
  const std::string keyString = "ktsupshm" + ktr::testkit::digest_digits(name.c_str());
  const int set = ::semget(static_cast<key_t>(GetUniqueKeyFromStr(keyString.c_str())), 0, 0);
  if (set < 0) return "no guard";
  struct semid_ds status{};
  ktr::testkit::ipc_semaphore_status(set, &status);
  const int value = ::semctl(set, 0, GETVAL), pid = ::semctl(set, 0, GETPID);
  const long age = static_cast<long>(::time(nullptr) - status.sem_ctime);
  *settingUp = value == 0 && pid == 0 && age <= 3;
  return "guard value " + std::to_string(value) + ", last pid " + std::to_string(pid) + ", operated " +
         (status.sem_otime != 0 ? "yes" : "never") + ", " + std::to_string(age) + " s old";
}

constexpr u32 kSegmentBytes = 4096;
constexpr uint32_t kSegmentMagic = 0x4B414F53;  // "SOAK"

bool segment_holds(const void* address, uint32_t token) {
  const auto* words = static_cast<const uint32_t*>(address);
  if (words[0] != kSegmentMagic) return false;
  for (u32 i = 1; i < kSegmentBytes / 4; ++i) {
    if (words[i] != token) return false;
  }
  return true;
}

void fill_segment(void* address, uint32_t token) {
  auto* words = static_cast<uint32_t*>(address);
  for (u32 i = 1; i < kSegmentBytes / 4; ++i) words[i] = token;
  words[0] = kSegmentMagic;
}

void own_segment(ThreadContext& c) {
  const std::string name = own_name("shm", c.slot(), c.thread());
  void* created = SMSharedMemCreate(name.c_str(), kSegmentBytes);
  if (created == nullptr) {
    // Only a process that took the segment over holds its guard for good.
    bool settingUp = false;
    const std::string guard = guard_state(name, &settingUp);
    if (settingUp) return;
    if (!c.segment_taken_over) c.fail("create of " + name + " failed: " + guard);
    void* opened = SMSharedMemOpen(name.c_str());
    if (opened == nullptr) c.fail("open of a taken-over segment failed");
    SMSharedMemFree(opened);
    return;
  }
  auto* record = static_cast<ktr::SharedMemoryRecord*>(created);
  if (record->created != TRUE) c.segment_taken_over = true;
  void* address = SMSharedMemGetAddressPtr(created);
  fill_segment(address, c.token());
  void* opened = SMSharedMemOpen(name.c_str());
  if (opened == nullptr) {
    c.fail("open of a held segment failed");
  } else {
    void* other = SMSharedMemGetAddressPtr(opened);
    if (other == address || !segment_holds(other, c.token())) c.fail("a second mapping does not show the data");
  }
  SMSharedMemFree(opened);
  const bool removes = record->created == TRUE;
  SMSharedMemFree(created);
  if (removes) {
    void* gone = SMSharedMemOpen(name.c_str());
    if (gone != nullptr) c.fail("a freed segment could still be opened");
    SMSharedMemFree(gone);
  }
}

void board_segment(ThreadContext& c) {
  void* board = SMSharedMemOpen(kBoardSegment);
  if (board == nullptr) return c.fail("open of the supervisor's segment failed");
  if (*static_cast<const uint32_t*>(SMSharedMemGetAddressPtr(board)) != kSegmentMagic) {
    c.fail("the supervisor's segment lost its data");
  }
  SMSharedMemFree(board);
}

}  // namespace

void op_semaphore(ThreadContext& c) {
  if (c.random()() % 3 == 0) {
    own_semaphore(c);
  } else {
    pool_semaphore(c);
  }
}

void op_event(ThreadContext& c) {
  if (c.random()() % 2 == 0) {
    own_event(c);
  } else {
    shared_events(c);
  }
}

void op_shared_memory(ThreadContext& c) {
  if (c.random()() % 3 == 0) {
    board_segment(c);
  } else {
    own_segment(c);
  }
}

uint32_t segment_magic() { return kSegmentMagic; }

}  // namespace soak
