// A rewrite killed at any moment leaves the old or the new complete version,
// and the next read and write work.
#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "testkit/child_process.h"
#include "testkit/ini_env.h"
#include "testkit/sync_checks.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::read_file;

// The file's content while n holds value; large enough that a rewrite takes
// many writes.
std::string version(const std::string& value) {
  std::string head = "[Head]\n";
  for (int i = 0; i < 200; ++i) head += "h" + std::to_string(i) + "=" + std::string(20, 'h') + "\n";
  std::string tail = "\n# the tail\n[Tail]\n";
  for (int i = 0; i < 200; ++i) tail += "t" + std::to_string(i) + "=" + std::string(20, 't') + "\n";
  return head + "[S]\na=1\nn=" + value + "\nz=2\n" + tail;
}

int kills_to_run() {
  const char* wanted = std::getenv("KTRBAS_INI_CRASH_KILLS");
  return wanted != nullptr ? std::atoi(wanted) : 300;
}

TEST(IniCrashSafety, KilledRewritesLeaveACompleteVersion) {
  ktr::testkit::IniEnv env;
  std::string path = env.path("crash.ini");
  ASSERT_TRUE(ktr::testkit::write_file(path, version("start")));
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay(0, 4000);
  int kills = kills_to_run();
  int midRewrite = 0;
  int childWrites = 0;
  // On a loaded machine a writer may be killed before its first write in
  // every one of the rounds asked for: rounds go on, up to ten times as many,
  // until one kill has come after a completed write.
  int round = 0;
  for (; round < kills || (childWrites == 0 && round < 10 * kills); ++round) {
    ktr::testkit::ChildProcess writer([&path, round] {
      ktr::testkit::ini_fresh_locks_in_child();
      for (int i = 0;; ++i) {
        std::string value = std::to_string(round) + "." + std::to_string(i);
        if (WriteINIFileValue_astring("S", "n", value.c_str(), static_cast<u32>(value.size() + 1), path.c_str(),
                                      TRUE) != KTR_SUCCESS) {
          return 1;
        }
      }
    });
    // Under a slowing tool the writer gets as much of its own time as at full speed.
    ::usleep(static_cast<useconds_t>((500 + delay(random)) * ktr::testkit::time_scale()));
    writer.kill(SIGKILL);
    ASSERT_EQ(writer.wait(), 128 + SIGKILL) << "the writer failed in round " << round;

    char value[64];
    u32 size = sizeof value;
    bool backupLeft = ktr::testkit::file_exists(env.path("crash.bak"));
    if (backupLeft) ++midRewrite;
    ASSERT_EQ(ReadINIFileValue_astring("S", "n", value, &size, nullptr, 0, path.c_str(), TRUE), KTR_SUCCESS)
        << "round " << round;
    ASSERT_EQ(read_file(path), version(value)) << "round " << round;
    if (std::string(value).rfind(std::to_string(round) + ".", 0) == 0) ++childWrites;
    ASSERT_FALSE(ktr::testkit::file_exists(env.path("crash.bak")));

    std::string mine = "parent" + std::to_string(round);
    ASSERT_EQ(WriteINIFileValue_astring("S", "n", mine.c_str(), static_cast<u32>(mine.size() + 1), path.c_str(), TRUE),
              KTR_SUCCESS);
    ASSERT_EQ(read_file(path), version(mine));
  }
  // Rewrites killed before their swap leave their temporary file behind.
  std::string listing = ktr::testkit::ini_directory_listing(env.dir().path());
  int leftovers = 0;
  for (size_t at = listing.find(".ktrini"); at != std::string::npos; at = listing.find(".ktrini", at + 1)) ++leftovers;
  std::printf("[ info     ] %d kills: %d after a completed child write, %d with the backup in place, %d in a copy\n",
              round, childWrites, midRewrite, leftovers);
  EXPECT_GT(childWrites, 0);
}

}  // namespace
