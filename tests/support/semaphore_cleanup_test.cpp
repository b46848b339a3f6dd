// The test setting removes every semaphore set and segment that a test and
// its children made, killed children included, as "ipcs" shows.
#include <ktrbas/support/memory.h>
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sharedmem.h>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/child_process.h"
#include "testkit/ipc_env.h"
#include "testkit/sync_signal.h"

namespace {

using ktr::testkit::ChildProcess;
using ktr::testkit::ipc_key_text;
using ktr::testkit::ipc_listing;
using ktr::testkit::IpcEnv;
using ktr::testkit::SyncSignal;

// The listed objects that have one of keys, or one of the recorded ids.
std::vector<std::string> ours(const std::vector<std::string>& listing, const std::vector<s32>& keys,
                              const std::vector<std::string>& recorded) {
  std::vector<std::string> found;
  for (const std::string& entry : listing) {
    std::istringstream fields(entry);
    std::string kind, key, id;
    fields >> kind >> key >> id;
    bool mine = std::find(recorded.begin(), recorded.end(), kind + " " + id) != recorded.end();
    for (s32 k : keys) mine = mine || key == ipc_key_text(k);
    if (mine) found.push_back(entry);
  }
  return found;
}

TEST(IpcCleanup, NothingOutlivesTheTestSettingAsIpcsShows) {
  if (ipc_listing().empty() && std::system("ipcs -s >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ipcs here";
  std::vector<s32> keys;
  std::vector<std::string> recorded;
  std::vector<void*> handles;  // their records are freed at the end, their objects never destroyed
  {
    IpcEnv env;
    // Left alive on purpose: named and private objects of the test itself ...
    handles.push_back(env.track(OSSemaphoreCreate("cleanup-semaphore", 1, 0)));
    handles.push_back(env.track(OSEventCreate("cleanup-event", TRUE, FALSE, 0)));
    handles.push_back(env.track(OSSemaphoreCreate(nullptr, 1, 0)));
    for (void* handle : handles) ASSERT_NE(handle, nullptr);
    // ... of a child that ends normally (a segment: it stays listed while
    // a process is attached), and of one that is killed.
    int rc = ktr::testkit::run_in_child([&env] {
      ktr::testkit::ipc_child_setup();
      bool made = ktr::testkit::keep_until_exit(env.track(OSEventCreate(nullptr, FALSE, FALSE, 0))) != nullptr &&
                  ktr::testkit::keep_until_exit(env.track(OSSharedMemCreate("cleanup-memory", 4096, 0))) != nullptr &&
                  ktr::testkit::keep_until_exit(env.track(OSSharedMemCreate("cleanup-memory-2", 4096, 0))) != nullptr;
      return made ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    SyncSignal ready;
    ChildProcess killed([&env, &ready] {
      ktr::testkit::ipc_child_setup();
      bool made = env.track(OSSemaphoreCreate(nullptr, 0, 0)) != nullptr &&
                  env.track(OSSemaphoreCreate("cleanup-killed", 0, 0)) != nullptr;
      if (made) ready.notify();
      ::pause();
      return 0;
    });
    ASSERT_TRUE(ready.wait());
    killed.kill(SIGKILL);
    killed.wait();

    keys = env.registry_keys();
    recorded = env.recorded();
    // Seen while alive: the listing does show them.
    EXPECT_GE(ours(ipc_listing(), keys, recorded).size(), 7u);
  }
  EXPECT_EQ(ours(ipc_listing(), keys, recorded), std::vector<std::string>{});
  for (void* handle : handles) SMFreeMem(handle);
}

}  // namespace
