// The facade's create calls: a named object gets the default permission
// word, an unnamed one the owner-only word; the _s calls take the caller's.
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sharedmem.h>
#include <ktrbas/support/sync.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <gtest/gtest.h>

#include <functional>

#include "support/semaphore_record.h"
#include "support/shared_memory_record.h"
#include "testkit/ipc_env.h"

namespace {

using ktr::testkit::IpcEnv;

// Runs a table of create calls for semaphores, events and shared memory and compares the
// permission bits the kernel holds with the expected ones. Each row passes through make, mode_of
// and destroy, which all choose by the same kind, because the handle is an untyped pointer and
// only that kind tells which record or call fits it.
enum class Kind { kSemaphore, kEvent, kSharedMemory };

struct Case {
  Kind kind;
  const char* name;
  // When true, word is not read, so the default rows leave it 0.
  bool defaultWord;  // the plain create call, else the _s call with word
  u32 word;
  mode_t mode;
};

void* make(const Case& c) {
  switch (c.kind) {
    case Kind::kSemaphore:
      return c.defaultWord ? SMSemaphoreCreate(c.name, 1) : SMSemaphoreCreate_s(c.name, 1, c.word);
    case Kind::kEvent:
      return c.defaultWord ? SMEventCreate(c.name, TRUE, FALSE) : SMEventCreate_s(c.name, TRUE, FALSE, c.word);
    case Kind::kSharedMemory:
      return c.defaultWord ? SMSharedMemCreate(c.name, 64) : SMSharedMemCreate_s(c.name, 64, c.word);
  }
  return nullptr;
}

mode_t mode_of(Kind kind, void* handle) {
  // Semaphores and events share one record type, so one cast serves both.
  if (kind != Kind::kSharedMemory) {
    return ktr::testkit::ipc_semaphore_mode(static_cast<ktr::SemaphoreRecord*>(handle)->setId);
  }
  struct shmid_ds status{};
  // 07777 has bits that the mask below removes, so a failed status call can never match an
  // expected mode.
  if (::shmctl(static_cast<ktr::SharedMemoryRecord*>(handle)->segmentId, IPC_STAT, &status) != 0) return 07777;
  // The mode field can also carry status flags of the segment, which are no permissions.
  return status.shm_perm.mode & 0777;
}

void destroy(Kind kind, void* handle) {
  if (kind == Kind::kSemaphore) SMSemaphoreDestroy(handle);
  if (kind == Kind::kEvent) SMEventDestroy(handle);
  if (kind == Kind::kSharedMemory) SMSharedMemFree(handle);
}

TEST(FacadePermission, CreateCallsChooseTheModeByName) {
  IpcEnv env;
  const Case cases[] = {
      {Kind::kSemaphore, "perm-sem-default", true, 0, 0664},
      {Kind::kSemaphore, nullptr, true, 0, 0600},
      {Kind::kSemaphore, "perm-sem-owner", false, 0, 0600},
      {Kind::kSemaphore, "perm-sem-bytes", false, 0x06040400u, 0644},
      {Kind::kEvent, "perm-evt-default", true, 0, 0664},
      {Kind::kEvent, nullptr, true, 0, 0600},
      {Kind::kEvent, "perm-evt-all", false, 0x01010100u, 0777},
      {Kind::kSharedMemory, "perm-shm-default", true, 0, 0664},
      {Kind::kSharedMemory, "perm-shm-owner", false, 0, 0600},
      {Kind::kSharedMemory, "perm-shm-bytes", false, 0x06040400u, 0644},
  };
  int row = 0;
  for (const Case& c : cases) {
    // Tracked before the assertion, which leaves the test at once on a null handle and so skips
    // destroy.
    void* handle = env.track(make(c));
    ASSERT_NE(handle, nullptr) << "row " << row;
    EXPECT_EQ(mode_of(c.kind, handle), c.mode) << "row " << row;
    destroy(c.kind, handle);
    ++row;
  }
}

}  // namespace
