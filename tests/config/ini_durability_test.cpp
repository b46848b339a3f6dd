// A rewrite flushes its new version to the disk before the swap, and the
// directory after it, so that a power loss also leaves a complete version.
#include <ktrbas/ini/writer.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/ini_env.h"
#include "testkit/temp_dir.h"

namespace {

std::mutex g_syncedLock;
std::vector<std::string> g_synced;
bool g_recording = false;

std::string path_of(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

}  // namespace

// Seen by the library linked into this test program: every flush to the disk
// is noted, then made.
extern "C" int fsync(int fd) {
  {
    std::lock_guard<std::mutex> hold(g_syncedLock);
    if (g_recording) g_synced.push_back(path_of(fd));
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

TEST(IniDurability, RewritesSyncTheNewVersionAndTheDirectory) {
  ktr::testkit::IniEnv env;
  std::string path = env.path("durable.ini");
  ASSERT_TRUE(ktr::testkit::write_file(path, "[S]\nk=1\n"));
  char real[PATH_MAX];
  ASSERT_NE(::realpath(env.dir().path().c_str(), real), nullptr);
  std::string dir = real;
  g_recording = true;
  ASSERT_EQ(WriteINIFileValue_astring("S", "k", "2", 2, path.c_str(), TRUE), 0);
  ASSERT_EQ(WriteINIFileValue_astring("N", "k", "3", 2, path.c_str(), TRUE), 0);
  g_recording = false;
  std::vector<std::string> synced;
  {
    std::lock_guard<std::mutex> hold(g_syncedLock);
    synced.swap(g_synced);
  }
  // The rewrite: its temporary file, then the directory; the append: the file.
  ASSERT_EQ(synced.size(), 3u);
  EXPECT_EQ(synced[0].rfind(dir + "/.ktrini", 0), 0u) << synced[0];
  EXPECT_EQ(synced[1], dir);
  EXPECT_EQ(synced[2], dir + "/durable.ini");
}

}  // namespace
