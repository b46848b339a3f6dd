// The APM lock: the device file's record lock and the named mutex around
// every command, across threads and processes.
#include <ktrbas/device/apm.h>
#include <ktrbas/support/sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "testkit/biosapm_apm_machine.h"
#include "testkit/child_process.h"

namespace {

using ktr::sim::Call;
using ktr::testkit::ApmMachine;

struct Locked : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(machine.attach_on_rtc_route(0xDF), TRUE);
  }
  ApmMachine machine;
};

TEST_F(Locked, RefusedDeviceFileLockSendsNothing) {
  // The refusal applies to one lock attempt, so the second command in this test can go through.
  machine.sim.machine.faults().refuse_lock(ktr::sim::BaseDriver::kDeviceNode, EDEADLK);
  std::vector<u8> buffer(40, 0x01);
  // A 40-byte command would leave 238 bytes in the buffer, so comparing it with the copy shows
  // that nothing was written.
  std::vector<u8> smiBefore = machine.driver.buffer();
  EXPECT_EQ(APMCommand(buffer.data(), 40), 8);
  EXPECT_EQ(machine.driver.buffer(), smiBefore);
  EXPECT_TRUE(machine.port_log().empty());
  // Nothing stays locked behind the failure.
  EXPECT_EQ(APMCommand(buffer.data(), 40), 0);
}

TEST_F(Locked, InterruptedLockIsRetried) {
  machine.sim.machine.faults().interrupt(Call::lock, ktr::sim::BaseDriver::kDeviceNode);
  std::vector<u8> buffer(40, 0x01);
  EXPECT_EQ(APMCommand(buffer.data(), 40), 0);
  EXPECT_EQ(machine.sim.machine.faults().fired(), 1u);
  // One raise belongs to the attach and one to the command, so the retry of the lock did not send
  // the command twice.
  EXPECT_EQ(machine.handler->raises(), 2);
}

TEST_F(Locked, OtherProcessesWaitForTheNamedMutex) {
  // A process that is not inside a command can take the mutex at once.
  auto try_lock = [] {
    // The result tells three states apart: 0 for a free mutex, 1 for a held one, 2 when it cannot
    // be opened.
    void* mutex = SMMutexOpen(APM_LOCK_NAME);
    if (mutex == nullptr) return 2;
    // The zero timeout is essential. The parent waits for this child inside the command, so a
    // child that waited for the mutex would hang both.
    s32 status = SMMutexLock(mutex, 0);
    if (status == 0) SMMutexUnLock(mutex);
    SMMutexDestroy(mutex);
    return status == 0 ? 0 : 1;
  };
  // -1 is no result of the child, so a handler that never ran fails the check below.
  int during = -1;
  machine.handler->on_command([&](std::vector<u8>& smi) {
    during = ktr::testkit::run_in_child(try_lock);
    smi[1] = 0;
  });
  std::vector<u8> buffer(20, 0x02);
  ASSERT_EQ(APMCommand(buffer.data(), 20), 0);
  EXPECT_EQ(during, 1) << "the mutex was free while the firmware ran the command";
  EXPECT_EQ(ktr::testkit::run_in_child(try_lock), 0) << "the command left the mutex held";
}

TEST_F(Locked, CommandsOfThreadsRunOneAtATime) {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  machine.handler->on_command([&](std::vector<u8>& smi) {
    int now = ++inside;
    // Raises the recorded maximum without a lock. A failed exchange reloads the current value into
    // seen, and the loop ends once another thread has stored an equal or higher one.
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    // Staying inside for a while gives the other threads time to overlap if the lock does not hold
    // them back.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The reply names the command, so a reply given to the wrong thread shows.
    smi[1] = static_cast<u8>(smi[0] ^ 0xFF);
    --inside;
  });
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (u8 t = 1; t <= 4; ++t) {
    // The thread number is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        std::vector<u8> buffer(30, 0);
        buffer[0] = t;
        if (APMCommand(buffer.data(), 30) != 0 || buffer[1] != static_cast<u8>(t ^ 0xFF)) ++wrong;
      }
    });
  }
  // The threads use locals of this test by reference, so they must end before the counters are
  // read and the test returns.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(most.load(), 1);
  // Four threads send ten commands each, and the attach's query makes 41.
  EXPECT_EQ(machine.handler->raises(), 41);
}

TEST_F(Locked, UnlockWithoutTheLockChangesNothing) {
  void* mutex = SMMutexCreate(APM_LOCK_NAME);
  ASSERT_NE(mutex, nullptr);
  // This unlock comes before any lock. The successful APMLock after it shows that it did no harm.
  APMUnLock(mutex);
  ASSERT_EQ(APMLock(mutex), 0);
  // Another thread cannot release what this one holds.
  std::thread([mutex] { APMUnLock(mutex); }).join();
  int blocked = ktr::testkit::run_in_child([] {
    void* other = ktr::testkit::keep_until_exit(SMMutexOpen(APM_LOCK_NAME));
    // Only an opened mutex that refuses the lock gives 1. A failed open gives 0 and fails the
    // test, so it cannot pass for a held lock.
    return other != nullptr && SMMutexLock(other, 0) != 0 ? 1 : 0;
  });
  EXPECT_EQ(blocked, 1);
  // The holding thread has to release it, or the command below could not take the lock.
  APMUnLock(mutex);
  SMMutexDestroy(mutex);
  std::vector<u8> buffer(16, 0x09);
  EXPECT_EQ(APMCommand(buffer.data(), 16), 0);
}

TEST(ApmLock, NoDeviceFile) {
  ApmMachine machine({.sysfs = true, .device_node = true, .open_device = false});
  void* mutex = SMMutexCreate(APM_LOCK_NAME);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(APMLock(mutex), 7);
  // The mutex was not taken.
  EXPECT_EQ(ktr::testkit::run_in_child([] {
              void* other = ktr::testkit::keep_until_exit(SMMutexOpen(APM_LOCK_NAME));
              // -9 merely marks a failed open as nonzero, so it is reported like a held mutex.
              s32 status = other != nullptr ? SMMutexLock(other, 0) : -9;
              return status == 0 ? 0 : 1;
            }),
            0);
  SMMutexDestroy(mutex);
}

}  // namespace
