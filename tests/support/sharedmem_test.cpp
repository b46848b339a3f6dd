// Named shared memory across real processes: creators, openers, a creator
// killed and taken over.
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sharedmem.h>
#include <ktrbas/support/sync.h>

#include <sched.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "support/semaphore_set_stamp.h"
#include "support/shared_memory_record.h"
#include "testkit/child_process.h"
#include "testkit/ipc_env.h"
#include "testkit/netsvc_isolation.h"
#include "testkit/sim_machine.h"
#include "testkit/sync_checks.h"
#include "testkit/sync_ipc_dir.h"
#include "testkit/sync_signal.h"

namespace {

using ktr::testkit::ChildProcess;
using ktr::testkit::ipc_segment_key_exists;
using ktr::testkit::ipc_semaphore_key_exists;
using ktr::testkit::ipc_semaphore_value;
using ktr::testkit::IpcEnv;
using ktr::testkit::SyncSignal;

constexpr u32 kSize = 4096;

ktr::SharedMemoryRecord* record_of(void* handle) { return static_cast<ktr::SharedMemoryRecord*>(handle); }
char* bytes_of(void* handle) { return static_cast<char*>(OSSharedMemGetAddressPtr(handle)); }

struct shmid_ds segment_status(s32 id) {
  struct shmid_ds status{};
  ::shmctl(id, IPC_STAT, &status);
  return status;
}

class SharedMemory : public ::testing::Test {
 protected:
  void* create(const char* name, u32 size = kSize, u32 word = OS_SYNC_PERMISSION_DEFAULT) const {
    return env_.track(OSSharedMemCreate(name, size, word));
  }
  void* open(const char* name) const { return env_.track(OSSharedMemOpen(name)); }
  s32 key(const char* name) const { return IpcEnv::key_of("ktsupshm", name); }

  // A child that creates name, writes text into it, tells ready and then
  // waits for release (or to be killed); it frees on release when asked.
  std::unique_ptr<ChildProcess> creator(const char* name, const char* text, SyncSignal& ready, SyncSignal& release,
                                        bool freeOnRelease = true) const {
    return std::make_unique<ChildProcess>([=, this, &ready, &release] {
      ktr::testkit::ipc_child_setup();
      void* memory = create(name);
      if (memory == nullptr) return 1;
      std::strcpy(bytes_of(memory), text);
      ready.notify();
      if (!release.wait(20000)) return 2;
      if (freeOnRelease) OSSharedMemFree(memory);
      return 0;
    });
  }

  IpcEnv env_;
};

TEST_F(SharedMemory, NullNameOrEmptyNameGivesNull) {
  EXPECT_EQ(create(nullptr, kSize, 0), nullptr);
  EXPECT_EQ(SMSharedMemCreate(nullptr, kSize), nullptr);
  EXPECT_EQ(create(""), nullptr);
  EXPECT_EQ(open(nullptr), nullptr);
  EXPECT_EQ(open(""), nullptr);
  EXPECT_EQ(open("shm-never-made"), nullptr);
}

TEST_F(SharedMemory, CreatorHoldsTheGuardAndFreeRemovesSegmentAndGuard) {
  void* memory = env_.track(SMSharedMemCreate("shm-basic", kSize));
  ASSERT_NE(memory, nullptr);
  ktr::SharedMemoryRecord* record = record_of(memory);
  EXPECT_EQ(record->created, TRUE);
  EXPECT_GT(record->guardId, 0);
  EXPECT_GE(record->segmentId, 0);
  EXPECT_EQ(static_cast<OSSyncInfo*>(memory)->pName, "ktsupshm" + ktr::testkit::digest_digits("shm-basic"));
  // Guard and segment share the key; the creator holds the guard's unit.
  EXPECT_EQ(OpenSemaphore(key("shm-basic")), record->guardId);
  EXPECT_EQ(ipc_semaphore_value(record->guardId), 0);
  EXPECT_EQ(GetSemaphoreSetSize(record->guardId), 1);
  struct shmid_ds status = segment_status(record->segmentId);
  EXPECT_EQ(status.shm_segsz, kSize);
  char* bytes = bytes_of(memory);
  ASSERT_NE(bytes, nullptr);
  bytes[0] = 'x';
  bytes[kSize - 1] = 'y';

  SMSharedMemFree(memory);
  EXPECT_FALSE(ipc_segment_key_exists(key("shm-basic")));
  EXPECT_FALSE(ipc_semaphore_key_exists(key("shm-basic")));
}

TEST_F(SharedMemory, OtherProcessesOpenButCannotCreateWhileTheCreatorLives) {
  SyncSignal ready, release;
  auto a = creator("shm-abc", "written by A", ready, release);
  ASSERT_TRUE(ready.wait());

  EXPECT_EQ(create("shm-abc"), nullptr);  // A holds it
  void* opened = env_.track(SMSharedMemOpen("shm-abc"));
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(record_of(opened)->created, FALSE);
  EXPECT_STREQ(bytes_of(opened), "written by A");
  std::strcpy(bytes_of(opened) + 100, "seen by both");

  // A frees: the segment is marked for removal and new opens are refused.
  release.notify();
  EXPECT_EQ(a->wait(), 0);
  EXPECT_EQ(open("shm-abc"), nullptr);
  const s32 segment = record_of(opened)->segmentId;
  EXPECT_STREQ(bytes_of(opened) + 100, "seen by both");  // still attached here
  SMSharedMemFree(opened);
  struct shmid_ds gone{};
  EXPECT_NE(::shmctl(segment, IPC_STAT, &gone), 0);  // gone once the last process detached
  EXPECT_FALSE(ipc_segment_key_exists(key("shm-abc")));
}

TEST_F(SharedMemory, ASegmentWhoseCreatorWasKilledIsTakenOverWithItsData) {
  SyncSignal ready, release;
  auto a = creator("shm-killed", "left by A", ready, release);
  ASSERT_TRUE(ready.wait());
  a->kill(SIGKILL);
  EXPECT_EQ(a->wait(), 128 + SIGKILL);

  // The system gave the guard back: the segment is a left-over.
  const s32 guard = OpenSemaphore(key("shm-killed"));
  ASSERT_GT(guard, 0);
  EXPECT_EQ(ipc_semaphore_value(guard), 1);
  EXPECT_EQ(open("shm-killed"), nullptr);
  EXPECT_EQ(ipc_semaphore_value(guard), 1);  // the probe gave the unit back

  EXPECT_EQ(create("shm-killed", kSize * 2), nullptr);  // larger than the left-over
  void* taken = create("shm-killed");
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(record_of(taken)->created, FALSE);
  EXPECT_EQ(record_of(taken)->guardId, guard);
  EXPECT_STREQ(bytes_of(taken), "left by A");
  EXPECT_EQ(ipc_semaphore_value(guard), 0);  // held by this process now

  // Held again: others open it and cannot create it.
  int rc = ktr::testkit::run_in_child([this] {
    ktr::testkit::ipc_child_setup();
    if (create("shm-killed") != nullptr) return 1;
    void* opened = open("shm-killed");
    if (opened == nullptr) return 2;
    if (std::strcmp(bytes_of(opened), "left by A") != 0) return 3;
    OSSharedMemFree(opened);
    return 0;
  });
  EXPECT_EQ(rc, 0);

  // A taken-over segment is not this handle's own: free only detaches, and
  // the guard unit comes back when this process ends.
  OSSharedMemFree(taken);
  EXPECT_TRUE(ipc_segment_key_exists(key("shm-killed")));
  EXPECT_EQ(ipc_semaphore_value(guard), 0);
}

TEST_F(SharedMemory, ASmallerCreateTakesOverTheLeftOverSegment) {
  SyncSignal ready, release;
  auto a = creator("shm-smaller", "big", ready, release);
  ASSERT_TRUE(ready.wait());
  a->kill(SIGKILL);
  a->wait();
  int rc = ktr::testkit::run_in_child([this] {
    ktr::testkit::ipc_child_setup();
    void* taken = ktr::testkit::keep_until_exit(create("shm-smaller", 16));
    if (taken == nullptr) return 1;
    if (std::strcmp(bytes_of(taken), "big") != 0) return 2;
    return 0;  // ends without freeing: the segment is a left-over again
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(open("shm-smaller"), nullptr);
}

TEST_F(SharedMemory, ACreatorsFreeIsSeenByAnotherProcessAfterwards) {
  void* memory = create("shm-freed");
  ASSERT_NE(memory, nullptr);
  SMSharedMemFree(memory);
  int rc = ktr::testkit::run_in_child([this] {
    ktr::testkit::ipc_child_setup();
    if (open("shm-freed") != nullptr) return 1;
    void* again = create("shm-freed");  // a fresh one
    if (again == nullptr || record_of(again)->created != TRUE) return 2;
    OSSharedMemFree(again);
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

// Creators racing for one left-over segment: one takes it over, the others
// are refused at once instead of waiting for the winner's process to end.
TEST_F(SharedMemory, CreatorsRacingForALeftOverGetItOnceAndNeverHang) {
  constexpr int kRacers = 4;
  SyncSignal ready, release;
  auto a = creator("shm-race", "left", ready, release);
  ASSERT_TRUE(ready.wait());
  a->kill(SIGKILL);
  a->wait();

  void* tally = create("shm-race-tally", sizeof(int) * 2);
  ASSERT_NE(tally, nullptr);
  auto* counts = reinterpret_cast<volatile int*>(bytes_of(tally));
  counts[0] = 0;
  counts[1] = 0;
  SyncSignal go, finish;
  std::vector<std::unique_ptr<ChildProcess>> racers;
  for (int i = 0; i < kRacers; ++i) {
    racers.push_back(std::make_unique<ChildProcess>([this, &go, &finish] {
      ktr::testkit::ipc_child_setup();
      void* mine = ktr::testkit::keep_until_exit(open("shm-race-tally"));
      if (mine == nullptr || !go.wait(20000)) return 1;
      auto* shared = reinterpret_cast<volatile int*>(bytes_of(mine));
      void* taken = ktr::testkit::keep_until_exit(create("shm-race"));
      __atomic_add_fetch(taken != nullptr ? &shared[0] : &shared[1], 1, __ATOMIC_SEQ_CST);
      if (taken != nullptr) finish.wait(20000);  // hold it while the others try
      return 0;
    }));
  }
  for (int i = 0; i < kRacers; ++i) go.notify();
  auto start = ktr::testkit::SyncClock::now();
  while (counts[0] + counts[1] < kRacers && ktr::testkit::elapsed_ms(start) < 15000) ::usleep(10 * 1000);
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[1], kRacers - 1);
  finish.notify();
  for (auto& racer : racers) EXPECT_EQ(racer->wait(), 0);
  OSSharedMemFree(tally);
}

TEST_F(SharedMemory, ASegmentWithoutGuardIsNotTakenOver) {
  // A segment of the key that no guard marks as left over: someone else's.
  const s32 k = key("shm-foreign");
  ASSERT_NE(k, 0);
  int foreign = ::shmget(k, kSize, 0600 | IPC_CREAT | IPC_EXCL);
  ASSERT_GE(foreign, 0);
  env_.track_segment(foreign);
  EXPECT_EQ(create("shm-foreign"), nullptr);
  // An open still finds it: only a guard tells that its creator is gone.
  void* opened = open("shm-foreign");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(record_of(opened)->guardId, 0);
  OSSharedMemFree(opened);
  EXPECT_TRUE(ipc_segment_key_exists(k));
  ::shmctl(foreign, IPC_RMID, nullptr);
}

TEST_F(SharedMemory, ASegmentWhoseCreatorDiedBeforeItsGuardIsTakenOver) {
  // What a creator killed between making the segment and making its guard
  // leaves: the segment with its data, and no guard.
  const s32 k = key("shm-guardless");
  ASSERT_NE(k, 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ChildProcess creator([&] {
    int id = ::shmget(k, kSize, 0664 | IPC_CREAT | IPC_EXCL);
    if (id < 0) return 1;
    void* at = ::shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) return 2;
    std::strcpy(static_cast<char*>(at), "left behind");
    if (::write(pipeFds[1], &id, sizeof id) != static_cast<ssize_t>(sizeof id)) return 3;
    ::pause();
    return 0;
  });
  int segment = -1;
  ASSERT_EQ(::read(pipeFds[0], &segment, sizeof segment), static_cast<ssize_t>(sizeof segment));
  env_.track_segment(segment);
  // While its maker lives, the segment is its maker's.
  EXPECT_EQ(create("shm-guardless"), nullptr);
  creator.kill(SIGKILL);
  ASSERT_EQ(creator.wait(), 128 + SIGKILL);

  void* taken = create("shm-guardless");
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(record_of(taken)->created, FALSE);
  EXPECT_EQ(record_of(taken)->segmentId, segment);
  EXPECT_STREQ(bytes_of(taken), "left behind");
  EXPECT_EQ(ipc_semaphore_value(record_of(taken)->guardId), 0) << "the new creator holds the guard";
  // Another process now sees a living creator: it opens, and cannot create.
  EXPECT_EQ(ktr::testkit::run_in_child([this] {
              ktr::testkit::ipc_child_setup();
              void* opened = OSSharedMemOpen("shm-guardless");
              int result = opened != nullptr && std::strcmp(bytes_of(opened), "left behind") == 0 ? 0 : 1;
              OSSharedMemFree(opened);
              return result + (OSSharedMemCreate("shm-guardless", kSize, 0) == nullptr ? 0 : 2);
            }),
            0);
  OSSharedMemFree(taken);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST_F(SharedMemory, AGuardItsCreatorNeverGaveItsUnitIsMendedOnceItIsOld) {
  // What a creator killed between making the guard set and giving it its
  // unit leaves: its segment, and a guard at 0 that nobody ever operated on.
  const s32 k = key("shm-bare-guard");
  ASSERT_NE(k, 0);
  s32 made = ktr::testkit::run_in_child([&] {
    int segment = ::shmget(k, kSize, 0664 | IPC_CREAT | IPC_EXCL);
    int guard = ::semget(k, 1, 0600 | IPC_CREAT | IPC_EXCL);
    if (segment < 0 || guard <= 0) return 1;
    env_.track_segment(segment);
    env_.track_semaphore_set(guard);
    void* at = ::shmat(segment, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) return 2;
    std::strcpy(static_cast<char*>(at), "before the guard");
    return 0;
  });
  ASSERT_EQ(made, 0);
  const int guard = ::semget(k, 0, 0600);
  ASSERT_GT(guard, 0);
  struct semid_ds status{};
  ASSERT_TRUE(ktr::testkit::ipc_semaphore_status(guard, &status));
  // The age of the guard as the clock the library judges it by tells it.
  static std::atomic<time_t> now{0};
  ktr::test::set_semaphore_set_clock([] { return now.load(); });
  struct ClockBack {
    ~ClockBack() { ktr::test::set_semaphore_set_clock(nullptr); }
  } clockBack;
  // Just made, the guard may still be about to get its unit.
  now.store(status.sem_ctime + ktr::kSemaphoreSetUpSeconds - 1);
  EXPECT_EQ(create("shm-bare-guard"), nullptr);
  EXPECT_EQ(::semget(k, 0, 0600), guard);
  // An open does not mend it; the segment is taken for its creator's.
  void* opened = open("shm-bare-guard");
  EXPECT_NE(opened, nullptr);
  OSSharedMemFree(opened);
  // Nor does a process that tried a create and an open while the guard was
  // young and has ended since: it leaves the guard as unfinished as it was.
  EXPECT_EQ(ktr::testkit::run_in_child([] {
              ktr::testkit::ipc_child_setup();
              void* handle = OSSharedMemOpen("shm-bare-guard");
              const bool opens = handle != nullptr;
              OSSharedMemFree(handle);
              return (OSSharedMemCreate("shm-bare-guard", kSize, 0) == nullptr ? 0 : 1) + (opens ? 0 : 2);
            }),
            0);
  ASSERT_TRUE(ktr::testkit::ipc_semaphore_status(guard, &status));
  EXPECT_EQ(status.sem_otime, 0);
  now.store(status.sem_ctime + ktr::kSemaphoreSetUpSeconds);
  void* taken = create("shm-bare-guard");
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(record_of(taken)->created, FALSE);
  EXPECT_STREQ(bytes_of(taken), "before the guard");
  EXPECT_EQ(ipc_semaphore_value(record_of(taken)->guardId), 0) << "the new creator holds the guard";
  EXPECT_EQ(ktr::testkit::run_in_child([] {
              ktr::testkit::ipc_child_setup();
              return OSSharedMemCreate("shm-bare-guard", kSize, 0) == nullptr ? 0 : 1;
            }),
            0);
  OSSharedMemFree(taken);
}

// The want of a set is also reported to the system log, which this child
// receives on a /dev/log of its own.
TEST_F(SharedMemory, WithoutASetForTheGuardNoSegmentIsLeft) {
  ktr::testkit::SimMachine sim;  // no installation file: logging is on
  auto result = ktr::testkit::run_isolated(CLONE_NEWIPC | CLONE_NEWNS, [this](ktr::testkit::Isolated& child) {
    int log = child.listen_on_dev_log();
    if (log < 0) return 1;
    ktr::testkit::ipc_child_setup();
    {
      std::ofstream limits("/proc/sys/kernel/sem");
      limits << "250 32000 32 0\n";  // no semaphore set at all
      if (!limits.flush()) return 2;
    }
    child.report(create("shm-no-guard") == nullptr ? "refused" : "made");
    child.report("segments:" + std::to_string(ktr::testkit::ipc_objects_in_namespace("shm")));
    child.report("sets:" + std::to_string(ktr::testkit::ipc_objects_in_namespace("sem")));
    child.report("log lines:" + std::to_string(child.receive_all(log, 2000).size()));
    return 0;
  });
  ASSERT_EQ(result.exit_code, 0) << ktr::testkit::joined(result.reports);
  EXPECT_EQ(result.reports, (std::vector<std::string>{"refused", "segments:0", "sets:0", "log lines:1"}));
}

TEST_F(SharedMemory, HandlesOfOtherKindsAreIgnored) {
  void* event = env_.track(OSEventCreate(nullptr, FALSE, FALSE, 0));
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(OSSharedMemGetAddressPtr(event), nullptr);
  EXPECT_EQ(SMSharedMemGetAddressPtr(nullptr), nullptr);
  OSSharedMemFree(nullptr);
  SMSharedMemFree(event);
  EXPECT_EQ(OSEventSet(event), KTR_SUCCESS);  // untouched
  OSEventDestroy(event);
}

TEST_F(SharedMemory, ExhaustedHeapMakesCreateAndOpenFailWithoutLeftovers) {
  const s32 k = key("shm-sweep");
  ASSERT_NE(k, 0);
  u32 allocations = ktr::test::sweep_allocation_failures([this] { OSSharedMemFree(create("shm-sweep")); },
                                                         [k](u32 n) {
                                                           EXPECT_FALSE(ipc_segment_key_exists(k)) << n;
                                                           EXPECT_FALSE(ipc_semaphore_key_exists(k)) << n;
                                                         });
  EXPECT_GT(allocations, 0u);
  void* made = create("shm-sweep");
  ASSERT_NE(made, nullptr);
  const s32 guard = record_of(made)->guardId;
  ktr::test::sweep_allocation_failures([this] { OSSharedMemFree(open("shm-sweep")); },
                                       [guard](u32 n) { EXPECT_EQ(ipc_semaphore_value(guard), 0) << n; });
  EXPECT_EQ(segment_status(record_of(made)->segmentId).shm_nattch, 1u);  // no attach left behind
  OSSharedMemFree(made);
}

}  // namespace
