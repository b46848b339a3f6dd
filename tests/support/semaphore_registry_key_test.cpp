// Semaphores, events and shared memory find each other by the numbers of
// the key registry.
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sharedmem.h>
#include <ktrbas/support/sync.h>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "testkit/ipc_env.h"
#include "testkit/temp_dir.h"

namespace {

// Without a number from the key registry a named object cannot be made or
// found; private ones need no key.
using ktr::testkit::IpcEnv;

TEST(SemaphoreRegistryKey, NamedObjectsNeedAKeyFromTheRegistry) {
  IpcEnv env;
  const std::string registry = p_gIPCINIPathFileName;
  const std::string seed = ktr::testkit::read_file(registry);
  void* existing = env.track(OSEventCreate("registry-made-before", FALSE, FALSE, 0));
  ASSERT_NE(existing, nullptr);
  // A registry that cannot be read or written.
  ASSERT_EQ(::unlink(registry.c_str()), 0);
  ASSERT_EQ(::mkdir(registry.c_str(), 0700), 0);

  EXPECT_EQ(env.track(OSSemaphoreCreate("registry-less", 1, 0)), nullptr);
  EXPECT_EQ(env.track(OSEventCreate("registry-less", TRUE, FALSE, 0)), nullptr);
  EXPECT_EQ(env.track(OSSharedMemCreate("registry-less", 64, 0)), nullptr);
  EXPECT_EQ(OSSemaphoreOpen("registry-less"), nullptr);
  EXPECT_EQ(OSEventOpen("registry-made-before"), nullptr);
  EXPECT_EQ(OSSharedMemOpen("registry-less"), nullptr);

  void* semaphore = env.track(OSSemaphoreCreate(nullptr, 1, 0));
  void* event = env.track(OSEventCreate(nullptr, TRUE, FALSE, 0));
  EXPECT_NE(semaphore, nullptr);
  EXPECT_NE(event, nullptr);
  OSSemaphoreDestroy(semaphore);
  OSEventDestroy(event);

  ASSERT_EQ(::rmdir(registry.c_str()), 0);
  ASSERT_TRUE(ktr::testkit::write_file(registry, seed));
  OSEventDestroy(existing);
}

}  // namespace
