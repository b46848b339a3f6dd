// Sets whose creator never gave them their value: a later create takes them
// over once they are old enough, an open never does, and a set that a living
// process made or uses is never taken. The age is judged on a clock the tests
// set, so that no test waits for it.
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sharedmem.h>
#include <ktrbas/support/sync.h>

#include <signal.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/sem.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "support/semaphore_record.h"
#include "support/semaphore_set_stamp.h"
#include "support/sysv_semaphore.h"
#include "testkit/child_process.h"
#include "testkit/ipc_env.h"
#include "testkit/sync_signal.h"

namespace {

using ktr::SemaphoreSetStanding;
using ktr::testkit::ChildProcess;
using ktr::testkit::ipc_semaphore_value;
using ktr::testkit::IpcEnv;
using ktr::testkit::SyncSignal;

std::atomic<time_t> g_now{0};
time_t test_clock() { return g_now.load(); }

// A child's handle freed at its end without removing the set, which the
// parent goes on to check: a child leaks nothing (a checker that counts
// leaks would change its exit code).
void close_keeping_set(void* handle, bool event) {
  static_cast<ktr::SemaphoreRecord*>(handle)->owner = FALSE;
  if (event) {
    OSEventDestroy(handle);
  } else {
    OSSemaphoreDestroy(handle);
  }
}

// Exit codes of the racing creators, apart from the checker's own 1.
constexpr int kTook = 10;
constexpr int kDidNotTake = 11;

struct semid_ds status_of(s32 id) {
  struct semid_ds status{};
  ktr::testkit::ipc_semaphore_status(id, &status);
  return status;
}

union SemctlValue {
  int val;
  struct semid_ds* buf;
};

s32 set_of(void* handle) { return static_cast<ktr::SemaphoreRecord*>(handle)->setId; }

class SemaphoreTakeover : public ::testing::Test {
 protected:
  void SetUp() override { ktr::test::set_semaphore_set_clock(test_clock); }
  void TearDown() override { ktr::test::set_semaphore_set_clock(nullptr); }

  // The clock reads seconds after the making (or last value set) of set id.
  static void age(s32 id, time_t seconds) { g_now.store(status_of(id).sem_ctime + seconds); }

  void* track(void* handle) const { return env_.track(handle); }

  IpcEnv env_;
};

// A creator that got as far as the system's create, and maybe its value,
// and no further.
enum class CreatorEnd { kExited, kKilled };

struct HalfMade {
  const char* what;
  CreatorEnd end;
  int value;  // -1: the creator never set a value
};

// By name: the struct has padding, which the default printer would read.
void PrintTo(const HalfMade& c, std::ostream* os) { *os << c.what; }

class HalfMadeSet : public SemaphoreTakeover, public ::testing::WithParamInterface<HalfMade> {
 protected:
  // Makes the set of count semaphores for key as a creator of that kind
  // leaves it; its id.
  s32 leave_half_made(s32 key, int count) {
    const HalfMade& c = GetParam();
    SyncSignal made;
    ChildProcess creator([&] {
      int id = ::semget(static_cast<key_t>(key), count, 0600 | IPC_CREAT | IPC_EXCL);
      if (id <= 0) return 1;
      env_.track_semaphore_set(id);
      SemctlValue value{};
      value.val = c.value;
      if (c.value >= 0 && ::semctl(id, 0, SETVAL, value) != 0) return 2;
      if (c.end == CreatorEnd::kExited) return 0;
      made.notify();
      ::pause();
      return 3;
    });
    if (c.end == CreatorEnd::kKilled) {
      EXPECT_TRUE(made.wait());
      creator.kill(SIGKILL);
      EXPECT_EQ(creator.wait(), 128 + SIGKILL);
    } else {
      EXPECT_EQ(creator.wait(), 0);
    }
    int id = ::semget(static_cast<key_t>(key), 0, 0600);
    EXPECT_GT(id, 0);
    return id;
  }
  int left_value() const { return GetParam().value < 0 ? 0 : GetParam().value; }
};

TEST_P(HalfMadeSet, ASemaphoreIsTakenOverOnceOldEnoughAndNeverByAnOpen) {
  const char* name = "takeover-sem";
  const s32 key = IpcEnv::key_of("ktsupsmp", name);
  ASSERT_NE(key, 0);
  const s32 left = leave_half_made(key, 1);
  ASSERT_GT(left, 0);

  // Younger than a creator may take: it may still be at work on it.
  age(left, ktr::kSemaphoreSetUpSeconds - 1);
  void* young = track(OSSemaphoreCreate(name, 3, OS_SYNC_PERMISSION_OWNER_ONLY));
  ASSERT_NE(young, nullptr);
  EXPECT_EQ(set_of(young), left);
  EXPECT_EQ(ipc_semaphore_value(left), left_value());
  OSSemaphoreDestroy(young);  // an owner: this removes the set; make it again
  const s32 again = leave_half_made(key, 1);
  ASSERT_GT(again, 0);

  // An open takes whatever is there, however old, and leaves it unstamped.
  age(again, 60);
  void* opened = OSSemaphoreOpen(name);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(set_of(opened), again);
  EXPECT_EQ(ipc_semaphore_value(again), left_value());
  EXPECT_EQ(status_of(again).sem_otime, 0);
  OSSemaphoreDestroy(opened);

  // Old enough: the create makes it again with its own value, stamped.
  age(again, ktr::kSemaphoreSetUpSeconds);
  void* taken = track(OSSemaphoreCreate(name, 3, OS_SYNC_PERMISSION_OWNER_ONLY));
  ASSERT_NE(taken, nullptr);
  EXPECT_NE(set_of(taken), again);
  EXPECT_EQ(ktr::semaphore_set_standing(again), SemaphoreSetStanding::kGone);
  EXPECT_EQ(ipc_semaphore_value(set_of(taken)), 3);
  EXPECT_NE(status_of(set_of(taken)).sem_otime, 0);
  EXPECT_EQ(OSSemaphoreAcquireWait(taken, 0), KTR_SUCCESS);
  // Now in use: a later create gets it as it is.
  age(set_of(taken), 3600);
  void* later = track(OSSemaphoreCreate(name, 3, OS_SYNC_PERMISSION_OWNER_ONLY));
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(set_of(later), set_of(taken));
  EXPECT_EQ(ipc_semaphore_value(set_of(taken)), 2);
  OSSemaphoreDestroy(taken);
  EXPECT_EQ(ktr::semaphore_set_standing(set_of(later)), SemaphoreSetStanding::kGone);
  OSSemaphoreDestroy(later);
}

TEST_P(HalfMadeSet, AnEventIsTakenOverWithTheStyleOfItsNewCreator) {
  const char* name = "takeover-event";
  const s32 key = IpcEnv::key_of("ktsupevt", name);
  ASSERT_NE(key, 0);
  const s32 left = leave_half_made(key, 1);  // the set of an auto-reset event
  ASSERT_GT(left, 0);
  age(left, ktr::kSemaphoreSetUpSeconds);
  void* taken = track(OSEventCreate(name, TRUE, TRUE, OS_SYNC_PERMISSION_OWNER_ONLY));
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(GetSemaphoreSetSize(set_of(taken)), 2);
  EXPECT_EQ(ipc_semaphore_value(set_of(taken)), 1);
  void* opened = OSEventOpen(name);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(static_cast<ktr::SemaphoreRecord*>(opened)->manualReset, TRUE);
  EXPECT_EQ(OSEventWait(opened, 0), KTR_SUCCESS);
  OSEventDestroy(opened);
  OSEventDestroy(taken);
}

INSTANTIATE_TEST_SUITE_P(Creators, HalfMadeSet,
                         ::testing::Values(HalfMade{"ExitedBeforeItsValue", CreatorEnd::kExited, -1},
                                           HalfMade{"KilledBeforeItsValue", CreatorEnd::kKilled, -1},
                                           HalfMade{"KilledAfterItsValue", CreatorEnd::kKilled, 5}),
                         [](const ::testing::TestParamInfo<HalfMade>& p) { return std::string(p.param.what); });

// Creators that find the same abandoned set at once: one of them makes it
// again and the others get that set as it is, so its one unit is taken once.
TEST_F(SemaphoreTakeover, CreatorsTakingOverAtOnceMakeOneSetWithItsValueOnce) {
  const char* name = "takeover-race";
  const s32 key = IpcEnv::key_of("ktsupsmp", name);
  ASSERT_NE(key, 0);
  const int left = ::semget(static_cast<key_t>(key), 1, 0600 | IPC_CREAT | IPC_EXCL);
  ASSERT_GT(left, 0);
  env_.track_semaphore_set(left);
  // The abandoned set is judged old; the sets the creators make are judged
  // by the same clock, so they must be made in a later second than it to
  // read as young.
  const time_t made = status_of(left).sem_ctime;
  age(left, ktr::kSemaphoreSetUpSeconds);
  while (::time(nullptr) <= made) ::usleep(10000);

  constexpr int kCreators = 4;
  auto* ids = static_cast<std::atomic<s32>*>(
      ::mmap(nullptr, sizeof(std::atomic<s32>) * kCreators, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(ids, MAP_FAILED);
  std::vector<std::unique_ptr<SyncSignal>> go;
  std::vector<std::unique_ptr<ChildProcess>> creators;
  for (int i = 0; i < kCreators; ++i) {
    go.push_back(std::make_unique<SyncSignal>());
    SyncSignal* start = go.back().get();
    creators.push_back(std::make_unique<ChildProcess>([&, start, i] {
      ktr::testkit::ipc_child_setup();
      if (!start->wait()) return 2;
      void* handle = env_.track(OSSemaphoreCreate(name, 1, OS_SYNC_PERMISSION_OWNER_ONLY));
      if (handle == nullptr) return 3;
      ids[i].store(set_of(handle));
      const bool took = OSSemaphoreAcquireWait(handle, 0) == KTR_SUCCESS;
      close_keeping_set(handle, false);
      return took ? kTook : kDidNotTake;
    }));
  }
  for (auto& start : go) start->notify();
  int took = 0;
  for (auto& creator : creators) {
    const int result = creator->wait();
    EXPECT_TRUE(result == kTook || result == kDidNotTake) << result;
    took += result == kTook ? 1 : 0;
  }
  EXPECT_EQ(took, 1);
  const s32 now = OpenSemaphore(key);
  EXPECT_NE(now, left);
  for (int i = 0; i < kCreators; ++i) EXPECT_EQ(ids[i].load(), now) << i;
  EXPECT_EQ(ipc_semaphore_value(now), 0);
  EXPECT_EQ(ktr::semaphore_set_standing(left), SemaphoreSetStanding::kGone);
  ::munmap(ids, sizeof(std::atomic<s32>) * kCreators);
  DestroySemaphore(now);
}

// A creator that lives on with the set it made: one holding the only unit,
// one that made its semaphore with count 0, one whose event is not signalled.
struct LiveCase {
  const char* what;
  const char* name;
  bool event;
  int count;
  bool takeUnit;
  int valueSeen;
};

void PrintTo(const LiveCase& c, std::ostream* os) { *os << c.what; }

class LiveCreator : public SemaphoreTakeover, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(LiveCreator, ItsSetIsNeverTakenOverHoweverOld) {
  const LiveCase& c = GetParam();
  SyncSignal ready, done;
  ChildProcess creator([&] {
    ktr::testkit::ipc_child_setup();
    void* handle = c.event ? OSEventCreate(c.name, FALSE, FALSE, OS_SYNC_PERMISSION_OWNER_ONLY)
                           : OSSemaphoreCreate(c.name, c.count, OS_SYNC_PERMISSION_OWNER_ONLY);
    if (handle == nullptr) return 1;
    env_.track(handle);
    if (c.takeUnit && OSSemaphoreAcquireWait(handle, 0) != KTR_SUCCESS) return 2;
    ready.notify();
    if (!done.wait(20000)) return 3;
    close_keeping_set(handle, c.event);
    return 0;
  });
  ASSERT_TRUE(ready.wait());
  const s32 key = IpcEnv::key_of(c.event ? "ktsupevt" : "ktsupsmp", c.name);
  const s32 made = OpenSemaphore(key);
  ASSERT_GT(made, 0);
  EXPECT_NE(status_of(made).sem_otime, 0) << "the creator stamps its set";
  age(made, 3600);
  EXPECT_EQ(ktr::semaphore_set_standing(made), SemaphoreSetStanding::kFinished);
  void* second = c.event ? OSEventCreate(c.name, FALSE, TRUE, OS_SYNC_PERMISSION_OWNER_ONLY)
                         : OSSemaphoreCreate(c.name, 7, OS_SYNC_PERMISSION_OWNER_ONLY);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(set_of(second), made);
  EXPECT_EQ(ipc_semaphore_value(made), c.valueSeen);
  done.notify();
  EXPECT_EQ(creator.wait(), 0);
  if (c.event) {
    OSEventDestroy(second);
  } else {
    OSSemaphoreDestroy(second);
  }
  EXPECT_EQ(ktr::semaphore_set_standing(made), SemaphoreSetStanding::kGone);
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveCreator,
                         ::testing::Values(LiveCase{"HoldingItsUnit", "live-holder", false, 1, true, 0},
                                           LiveCase{"WithCountZero", "live-count-zero", false, 0, false, 0},
                                           LiveCase{"EventNotSignalled", "live-event", true, 0, false, 0}),
                         [](const ::testing::TestParamInfo<LiveCase>& p) { return std::string(p.param.what); });

// Every value a creator may give, in sets of one and of two semaphores, is
// there after the create, and the set is stamped: nothing a later create
// could take for abandoned.
TEST_F(SemaphoreTakeover, EveryCreateStampsItsSetAndKeepsItsValue) {
  struct Case {
    s32 count;
    s32 value;
  };
  const Case cases[] = {{1, 0}, {1, 1}, {1, kSemaphoreValueMax}, {2, 0}, {2, kSemaphoreValueMax}};
  s32 key = env_.key_base() + 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " semaphores, value " + std::to_string(c.value));
    s32 id = CreateSemaphore(++key, c.count, c.value, 0);
    env_.track_semaphore_set(id);
    ASSERT_GT(id, 0);
    EXPECT_EQ(ipc_semaphore_value(id), c.value);
    EXPECT_NE(status_of(id).sem_otime, 0);
    age(id, 3600);
    EXPECT_EQ(CreateSemaphore(key, c.count, 9, 0), id);
    EXPECT_EQ(ipc_semaphore_value(id), c.value);
    DestroySemaphore(id);
  }
  s32 privateSet = CreateSemaphore(IPC_PRIVATE, 1, 4, 0);
  env_.track_semaphore_set(privateSet);
  ASSERT_GT(privateSet, 0);
  EXPECT_NE(status_of(privateSet).sem_otime, 0);
  DestroySemaphore(privateSet);
}

TEST_F(SemaphoreTakeover, StandingOfASetFollowsItsStampAndItsAge) {
  const s32 key = env_.key_base() + 760;
  int id = ::semget(static_cast<key_t>(key), 1, 0600 | IPC_CREAT | IPC_EXCL);
  ASSERT_GT(id, 0);
  env_.track_semaphore_set(id);
  age(id, 0);
  EXPECT_EQ(ktr::semaphore_set_standing(id), SemaphoreSetStanding::kBeingMade);
  age(id, ktr::kSemaphoreSetUpSeconds - 1);
  EXPECT_EQ(ktr::semaphore_set_standing(id), SemaphoreSetStanding::kBeingMade);
  age(id, ktr::kSemaphoreSetUpSeconds);
  EXPECT_EQ(ktr::semaphore_set_standing(id), SemaphoreSetStanding::kAbandoned);
  // Any take or release stamps it as well as the creator's sign does.
  EXPECT_EQ(ReleaseSemaphore(id), KTR_SUCCESS);
  EXPECT_EQ(ktr::semaphore_set_standing(id), SemaphoreSetStanding::kFinished);
  EXPECT_EQ(ipc_semaphore_value(id), 1);
  ::semctl(id, 0, IPC_RMID);
  EXPECT_EQ(ktr::semaphore_set_standing(id), SemaphoreSetStanding::kGone);
  EXPECT_EQ(ktr::semaphore_set_standing(0), SemaphoreSetStanding::kGone);
}

}  // namespace
