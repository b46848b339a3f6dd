// The semaphore primitives on real System V sets.
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sync.h>

#include <sched.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <syslog.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/semaphore_creation_log.h"
#include "support/system_log_switch.h"
#include "support/sysv_semaphore.h"
#include "testkit/child_process.h"
#include "testkit/ipc_env.h"
#include "testkit/ipc_signals.h"
#include "testkit/netsvc_isolation.h"
#include "testkit/sim_machine.h"
#include "testkit/sync_checks.h"

namespace {

using ktr::testkit::ChildProcess;
using ktr::testkit::elapsed_ms;
using ktr::testkit::ipc_semaphore_value;
using ktr::testkit::IpcEnv;
using ktr::testkit::IpcSignalStorm;
using Clock = ktr::testkit::SyncClock;

// Checks what the primitives return against what the kernel then reports for the set: its value,
// size and mode. Most tests create sets through the fixture, which records each id with its
// environment; those that need id 0 or a full system call CreateSemaphore in a child with an IPC
// namespace of its own. Children also act as releaser, waiter or holder of a unit where a second
// process matters, and hand back their verdict as an exit code. Throughout, id 0 means that there
// is no set.
class SemaphorePrimitives : public ::testing::Test {
 protected:
  s32 create(s32 key, s32 count, s32 initial, u32 word = 0) {
    s32 id = CreateSemaphore(key, count, initial, word);
    // Recorded before the caller can assert, so a test that stops early still leaves its set known
    // to the environment.
    env_.track_semaphore_set(id);
    return id;
  }
  // Offsets 1, 10 to 13 and 40 are in use; 40 must stay without a set, as a test expects opening
  // it to fail.
  s32 key(int offset) const { return env_.key_base() + 512 + offset; }
  IpcEnv env_;
};

TEST_F(SemaphorePrimitives, CreateSetsTheFirstValueAndAnExistingKeyIsOpenedUnchanged) {
  s32 id = create(key(1), 2, 5);
  ASSERT_GT(id, 0);
  EXPECT_EQ(ipc_semaphore_value(id), 5);
  EXPECT_EQ(GetSemaphoreSetSize(id), 2);
  EXPECT_EQ(OpenSemaphore(key(1)), id);
  // Creating again gets the same set; its value stays.
  EXPECT_EQ(create(key(1), 2, 9), id);
  EXPECT_EQ(ipc_semaphore_value(id), 5);
  DestroySemaphore(id);
  // The key is free again and opening does not create, so both calls answer 0.
  EXPECT_EQ(OpenSemaphore(key(1)), 0);
  EXPECT_EQ(GetSemaphoreSetSize(id), 0);
}

TEST_F(SemaphorePrimitives, ModeComesFromThePermissionWord) {
  struct Case {
    u32 word;
    mode_t mode;
  };
  // The first three bytes of 0x06040400 show up as the digits 6, 4 and 4, while a byte of 1 gives
  // 7, as in 0700. A word of 0 still leaves the owner read and write.
  const Case cases[] = {{0xFFFFFFFFu, 0664}, {0, 0600}, {0x06040400u, 0644}, {0x01000000u, 0700}};
  int offset = 10;
  for (const Case& c : cases) {
    s32 id = create(key(offset++), 1, 0, c.word);
    ASSERT_GT(id, 0);
    EXPECT_EQ(ktr::testkit::ipc_semaphore_mode(id), c.mode) << std::hex << c.word;
    DestroySemaphore(id);
  }
}

TEST_F(SemaphorePrimitives, PrivateSetsAreNewEachTime) {
  s32 first = create(IPC_PRIVATE, 1, 1);
  s32 second = create(IPC_PRIVATE, 1, 1);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  DestroySemaphore(first);
  DestroySemaphore(second);
}

TEST_F(SemaphorePrimitives, ReleaseResetAndWait) {
  s32 id = create(IPC_PRIVATE, 1, 0);
  ASSERT_GT(id, 0);
  // A timeout of 0 only tries: at value 0 it reports a timeout at once. The value then goes 0, 1,
  // 2 by the releases and back to 0 by the two waits; the endless one returns because a unit is
  // there.
  EXPECT_EQ(WaitForSemaphore(id, 0, FALSE), KTR_TIMED_OUT);
  EXPECT_EQ(ReleaseSemaphore(id), KTR_SUCCESS);
  EXPECT_EQ(ReleaseSemaphore(id), KTR_SUCCESS);
  EXPECT_EQ(ipc_semaphore_value(id), 2);
  EXPECT_EQ(WaitForSemaphore(id, 0, FALSE), KTR_SUCCESS);
  EXPECT_EQ(WaitForSemaphore(id, OS_SYNC_WAIT_FOREVER, FALSE), KTR_SUCCESS);
  EXPECT_EQ(ipc_semaphore_value(id), 0);
  ReleaseSemaphore(id);
  EXPECT_EQ(ResetSemaphore(id), KTR_SUCCESS);
  EXPECT_EQ(ipc_semaphore_value(id), 0);
  DestroySemaphore(id);
}

TEST_F(SemaphorePrimitives, ReleaseStopsAtTheSystemMaximum) {
  s32 id = create(IPC_PRIVATE, 1, kSemaphoreValueMax);
  ASSERT_GT(id, 0);
  // One more unit would pass the kernel's limit, so the release fails and the value stays as it
  // was.
  EXPECT_EQ(ReleaseSemaphore(id), KTR_FAILED);
  EXPECT_EQ(ipc_semaphore_value(id), kSemaphoreValueMax);
  DestroySemaphore(id);
}

TEST_F(SemaphorePrimitives, IdZeroAndRemovedSetsFail) {
  EXPECT_EQ(ReleaseSemaphore(0), KTR_FAILED);
  EXPECT_EQ(WaitForSemaphore(0, 0, FALSE), KTR_FAILED);
  // An endless wait on id 0 has to return as well; if it blocked, the test would hang here.
  EXPECT_EQ(WaitForSemaphore(0, OS_SYNC_WAIT_FOREVER, TRUE), KTR_FAILED);
  EXPECT_EQ(ResetSemaphore(0), KTR_FAILED);
  EXPECT_EQ(GetSemaphoreSetSize(0), 0);
  DestroySemaphore(0);
  EXPECT_EQ(OpenSemaphore(key(40)), 0);

  s32 id = create(IPC_PRIVATE, 1, 0);
  ASSERT_GT(id, 0);
  DestroySemaphore(id);
  EXPECT_EQ(ReleaseSemaphore(id), KTR_FAILED);
  // A removed set is a failure and not a timeout, even for a wait that has a timeout.
  EXPECT_EQ(WaitForSemaphore(id, 100, FALSE), KTR_FAILED);
  EXPECT_EQ(WaitForSemaphore(id, OS_SYNC_WAIT_FOREVER, FALSE), KTR_FAILED);
  EXPECT_EQ(ResetSemaphore(id), KTR_FAILED);
}

TEST_F(SemaphorePrimitives, TimedWaitEndsAfterItsTimeout) {
  s32 id = create(IPC_PRIVATE, 1, 0);
  ASSERT_GT(id, 0);
  auto start = Clock::now();
  EXPECT_EQ(WaitForSemaphore(id, 200, FALSE), KTR_TIMED_OUT);
  double took = elapsed_ms(start);
  // The lower bound leaves 5 ms for differences between the clocks.
  EXPECT_GE(took, 195);
  EXPECT_LT(took, ktr::testkit::upper_bound_ms(1000));
  DestroySemaphore(id);
}

TEST_F(SemaphorePrimitives, TimedWaitSurvivesSignalsAndStillEndsOnTime) {
  s32 id = create(IPC_PRIVATE, 1, 0);
  ASSERT_GT(id, 0);
  double took;
  {
    // A signal ends a blocked semaphore call early, so the wait has to go on with the time that is
    // left. Giving up at a signal would end it before 1490 ms; starting again with the full 1500
    // ms each time would carry it past the upper bound.
    IpcSignalStorm storm(20);
    auto start = Clock::now();
    EXPECT_EQ(WaitForSemaphore(id, 1500, FALSE), KTR_TIMED_OUT);
    took = elapsed_ms(start);
  }
  // The count is static, so it can be read after the storm has ended with its block.
  EXPECT_GT(IpcSignalStorm::delivered(), 20);  // the wait was interrupted many times
  EXPECT_GE(took, 1490);
  EXPECT_LT(took, ktr::testkit::upper_bound_ms(2200));
  DestroySemaphore(id);
}

TEST_F(SemaphorePrimitives, EndlessWaitSurvivesSignals) {
  s32 id = create(IPC_PRIVATE, 1, 0);
  ASSERT_GT(id, 0);
  ChildProcess releaser([id] {
    ::usleep(300 * 1000);
    return ReleaseSemaphore(id) == KTR_SUCCESS ? 0 : 1;
  });
  {
    IpcSignalStorm storm(20);
    EXPECT_EQ(WaitForSemaphore(id, OS_SYNC_WAIT_FOREVER, FALSE), KTR_SUCCESS);
  }
  EXPECT_GT(IpcSignalStorm::delivered(), 3);
  // Exit code 0 shows that the unit came from the child's release, so the wait did not succeed
  // merely because a signal ended it.
  EXPECT_EQ(releaser.wait(), 0);
  DestroySemaphore(id);
}

TEST_F(SemaphorePrimitives, UndoGivesTheUnitBackWhenTheHolderEnds) {
  s32 id = create(IPC_PRIVATE, 1, 1);
  ASSERT_GT(id, 0);
  struct Case {
    booln undo;
    int valueAfter;
  };
  for (const Case& c : {Case{TRUE, 1}, Case{FALSE, 0}}) {
    // Reset and release bring the value to 1 whatever the case before left. The child takes it to
    // 0; at its exit the kernel adds the unit back if undo was set, so the parent reads 1 for TRUE
    // and 0 for FALSE.
    ASSERT_EQ(ResetSemaphore(id), KTR_SUCCESS);
    ASSERT_EQ(ReleaseSemaphore(id), KTR_SUCCESS);
    // The undo takes effect when a process ends, so the wait must run in a child and the value be
    // read after it.
    int rc = ktr::testkit::run_in_child([id, &c] { return WaitForSemaphore(id, 0, c.undo) == KTR_SUCCESS ? 0 : 1; });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ipc_semaphore_value(id), c.valueAfter) << "undo " << c.undo;
  }
  DestroySemaphore(id);
}

TEST_F(SemaphorePrimitives, AWaiterInAnotherProcessIsReleased) {
  s32 id = create(IPC_PRIVATE, 1, 0);
  ASSERT_GT(id, 0);
  ChildProcess waiter([id] { return WaitForSemaphore(id, 10000, FALSE) == KTR_SUCCESS ? 0 : 1; });
  ::usleep(100 * 1000);
  // The pause lets the child block first, but the result does not depend on it: a unit released
  // early stays until the waiter takes it. The final value 0 shows that it was taken.
  EXPECT_EQ(ReleaseSemaphore(id), KTR_SUCCESS);
  EXPECT_EQ(waiter.wait(), 0);
  EXPECT_EQ(ipc_semaphore_value(id), 0);
  DestroySemaphore(id);
}

// The kernel hands out id 0 to the first set of a fresh IPC namespace; these
// run in a child that has one of its own, so nothing outlives it.
using ktr::testkit::ipc_in_fresh_namespace;
using ktr::testkit::kIpcNoNamespace;

TEST_F(SemaphorePrimitives, AFreshNamespaceHandsOutIdZeroFirst) {
  // This is the premise of the next test: only where the first set gets id 0 does that one
  // exercise the replacement of the id.
  int rc = ipc_in_fresh_namespace([] { return ::semget(IPC_PRIVATE, 1, 0600) == 0 ? 0 : 1; });
  if (rc == kIpcNoNamespace) GTEST_SKIP() << "no private IPC namespace on this machine";
  EXPECT_EQ(rc, 0);
}

TEST_F(SemaphorePrimitives, IdZeroIsNeverKeptAndItsPlaceholderIsRemoved) {
  struct Case {
    s32 key;
  };
  for (const Case& c : {Case{IPC_PRIVATE}, Case{4711}}) {
    // Each case gets a fresh namespace, so that id 0 is again the first one handed out. The exit
    // codes 1 to 4 tell which check failed.
    int rc = ipc_in_fresh_namespace([&c] {
      s32 id = CreateSemaphore(c.key, 2, 3, 0);
      if (id <= 0) return 1;
      if (ipc_semaphore_value(id) != 3 || GetSemaphoreSetSize(id) != 2) return 2;
      if (ktr::testkit::ipc_objects_in_namespace("sem") != 1) return 3;  // neither id 0 nor the placeholder is left
      // A private set cannot be found by key, so only the named case is opened again.
      if (c.key != IPC_PRIVATE && OpenSemaphore(c.key) != id) return 4;
      return 0;
    });
    if (rc == kIpcNoNamespace) GTEST_SKIP() << "no private IPC namespace on this machine";
    EXPECT_EQ(rc, 0) << "key " << c.key;
  }
}

// With the namespace's set slots used up, creation fails and the layer says
// so in the system log, which this child receives on a /dev/log of its own.
TEST_F(SemaphorePrimitives, NoFreeSetSlotGivesZeroAndALineInTheSystemLog) {
  ktr::testkit::SimMachine sim;  // no installation file: logging is on
  // The IPC namespace confines the lowered limit to the child, and the mount namespace does the
  // same for its /dev/log.
  auto result = ktr::testkit::run_isolated(CLONE_NEWIPC | CLONE_NEWNS, [](ktr::testkit::Isolated& child) {
    int log = child.listen_on_dev_log();
    if (log < 0) return 1;
    ktr::test::reset_system_log_state();
    // Two set slots. The first create also passes through the placeholder,
    // which needs the second slot for a moment.
    {
      std::ofstream limits("/proc/sys/kernel/sem");
      limits << "250 32000 32 2\n";
      // The stream buffers the line, so a refusal by the kernel shows only at the flush.
      if (!limits.flush()) return 2;
    }
    // These two sets fill both slots, so the third creation below finds none.
    if (CreateSemaphore(IPC_PRIVATE, 1, 0, 0) <= 0 || CreateSemaphore(4712, 1, 0, 0) <= 0) return 3;
    // Cleared so that a value left by an earlier call cannot pass for the third creation's error.
    errno = 0;
    child.report("third:" + std::to_string(CreateSemaphore(4713, 1, 0, 0)));
    child.report("errno:" + std::to_string(errno));
    child.report("pid:" + std::to_string(::getpid()));
    for (const std::string& d : child.receive_all(log, 2000)) child.report("datagram:" + d);
    return 0;
  });
  ASSERT_EQ(result.exit_code, 0) << ktr::testkit::joined(result.reports);
  std::string pid;
  std::vector<std::string> lines;
  for (const std::string& r : result.reports) {
    if (r.rfind("pid:", 0) == 0) pid = r.substr(4);
    if (r.rfind("datagram:", 0) == 0) lines.push_back(r.substr(9));
  }
  const std::vector<std::string> expected = {"third:0", "errno:" + std::to_string(ENOSPC)};
  // The child reports the id and then errno before anything else, so the first two entries are
  // compared by position.
  EXPECT_EQ(std::vector<std::string>(result.reports.begin(), result.reports.begin() + 2), expected);
  // Exactly one line: the two creations that succeeded must log nothing.
  ASSERT_EQ(lines.size(), 1u) << ktr::testkit::joined(result.reports);
  // "<PRI>Mmm dd hh:mm:ss IDENTITY: TEXT", information in the daemon facility.
  const std::string& line = lines[0];
  // The priority is facility and severity in one number: 24 for daemon and 6 for information give
  // "<30>".
  EXPECT_EQ(line.rfind("<" + std::to_string(LOG_DAEMON | LOG_INFO) + ">", 0), 0u) << line;
  const std::string text = std::string(ktr::kSemaphoreLogSource) + ": " + pid + " 0 - Data Engine  " +
                           ktr::semaphore_creation_failure_message(ENOSPC);
  // Cutting at the identity drops the timestamp, which differs from run to run.
  std::string got = line.substr(line.find(ktr::kSemaphoreLogSource));
  // Only a text exactly one character short gets the newline, so other differences still fail the
  // comparison.
  if (got.size() + 1 == text.size()) got += "\n";  // the log may drop the final newline
  EXPECT_EQ(got, text);
}

TEST_F(SemaphorePrimitives, OnlyExhaustionIsReportedToTheSystemLog) {
  EXPECT_STREQ(ktr::semaphore_creation_failure_message(ENOMEM),
               "A semaphore set could not be created because the system has not enough memory for the new data "
               "structure\n");
  EXPECT_STREQ(ktr::semaphore_creation_failure_message(ENOSPC),
               "A semaphore set has to be created but the system limit for the maximum number of semaphore sets has "
               "been exceeded\n");
  // Null means that there is nothing to log for these errors.
  for (int other : {EACCES, EINVAL, EEXIST, ENOENT, EPERM}) {
    EXPECT_EQ(ktr::semaphore_creation_failure_message(other), nullptr) << other;
  }
}

TEST_F(SemaphorePrimitives, InvalidSetSizesFail) {
  // A private key rules out opening an existing set, so the size alone makes these creations fail.
  EXPECT_EQ(create(IPC_PRIVATE, 0, 0), 0);
  EXPECT_EQ(create(IPC_PRIVATE, -1, 0), 0);
}

}  // namespace
