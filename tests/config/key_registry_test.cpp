// The key registry: numeric keys for key strings, shared by all processes.
#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>
#include <ktrbas/support/key_registry.h>
#include <ktrbas/support/sync.h>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "testkit/child_process.h"
#include "testkit/ini_env.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::read_file;
using ktr::testkit::write_file;

// The tests set up or inspect the registry file directly and ask for keys through
// GetUniqueKeyFromStr. The file holds two sections that mirror each other, name to number and
// number to name, and most tests rest on the two staying in step.
class KeyRegistry : public ::testing::Test {
 protected:
  std::string registry() const { return p_gIPCINIPathFileName; }
  // key string -> number and number -> key string, as stored.
  std::map<std::string, std::string> entries(const char* section) {
    // The file is parsed here by hand and not with the library's reader, so these checks do not
    // depend on it. Lines are split at the first "=", and a repeated key keeps its last value.
    std::map<std::string, std::string> out;
    std::istringstream in(read_file(registry()));
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] == '[') {
        inside = line == std::string("[") + section + "]";
        continue;
      }
      size_t eq = line.find('=');
      if (inside && eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
  }
  // Every name entry has its number entry and the other way round.
  void expect_consistent() {
    auto byName = entries("Unique String Name Key Section");
    auto byNumber = entries("Unique Numeric Value Key Section");
    // Equal sizes rule out a number entry without a name. If two names had the same number, the
    // lookup below would give only one of them back and fail for the other.
    EXPECT_EQ(byName.size(), byNumber.size());
    for (const auto& [name, number] : byName) EXPECT_EQ(byNumber[number], name) << name;
  }

  ktr::testkit::IniEnv env_;
};

TEST_F(KeyRegistry, KeysAreHandedOutFrom300001AndKept) {
  EXPECT_EQ(GetUniqueKeyFromStr("ktsupsmpAAAA"), 300001u);
  EXPECT_EQ(read_file(registry()),
            "[Unique String Name Key Section]\nktsupsmpAAAA=300001\n\n"
            "[Unique Numeric Value Key Section]\n300001=ktsupsmpAAAA\n");
  EXPECT_EQ(GetUniqueKeyFromStr("ktsupevtBBBB"), 300002u);
  std::string before = read_file(registry());
  // Asking for a known string only looks it up: the number stays and the file is not changed.
  EXPECT_EQ(GetUniqueKeyFromStr("ktsupsmpAAAA"), 300001u);
  EXPECT_EQ(read_file(registry()), before);
  expect_consistent();
}

TEST_F(KeyRegistry, NextKeyFollowsTheLargestNumericEntry) {
  ASSERT_TRUE(write_file(registry(),
                         "[Unique String Name Key Section]\n"
                         "[Unique Numeric Value Key Section]\nabc=x\n300007=a\n12=b\n"));
  // The largest number counts, not the last or the first: 300007 gives 300008, while abc is no
  // number and 12 is smaller.
  EXPECT_EQ(GetUniqueKeyFromStr("next"), 300008u);
  ASSERT_TRUE(write_file(registry(), "[Unique Numeric Value Key Section]\nabc=x\n"));
  // A section that has entries but no numeric one gives 300002; a missing or empty section, as
  // below, gives 300001.
  EXPECT_EQ(GetUniqueKeyFromStr("after_names_only"), 300002u);
  ASSERT_TRUE(write_file(registry(), "[Other]\nx=1\n"));
  EXPECT_EQ(GetUniqueKeyFromStr("no_section"), 300001u);
  ASSERT_TRUE(write_file(registry(), "[Unique Numeric Value Key Section]\n\n"));
  EXPECT_EQ(GetUniqueKeyFromStr("empty_section"), 300001u);
}

// A process killed between the two writes of a new key leaves its name
// entry without the number entry; that number stays taken.
TEST_F(KeyRegistry, ANameEntryWithoutItsNumberEntryKeepsItsNumber) {
  // The next number follows the largest found in either section. In the third case the number
  // entries end at 300004 but a name entry holds 300009, so the result is 300010; odd=text holds
  // no number and is passed over.
  struct Case {
    const char* registry;
    u32 next;
  } cases[] = {
      {"[Unique String Name Key Section]\nfirst=300001\n", 300002},
      {"[Unique String Name Key Section]\nfirst=300001\nsecond=300002\n\n"
       "[Unique Numeric Value Key Section]\n300001=first\n",
       300003},
      {"[Unique String Name Key Section]\nfirst=300001\nodd=text\nsecond=300009\n\n"
       "[Unique Numeric Value Key Section]\n300001=first\n300004=gone\n",
       300010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registry);
    ASSERT_TRUE(write_file(registry(), c.registry));
    EXPECT_EQ(GetUniqueKeyFromStr("new"), c.next);
    // The name entry alone is enough for a lookup, as in the first case, where 300001 has no
    // number entry.
    EXPECT_EQ(GetUniqueKeyFromStr("first"), 300001u);
  }
}

// 4294967295 is the largest u32, so one more would wrap around to 0. That is also the value that
// reports failure, so no key may be given out.
TEST_F(KeyRegistry, ExhaustedKeysGiveZeroAndWriteNothing) {
  std::string content = "[Unique Numeric Value Key Section]\n4294967295=last\n";
  ASSERT_TRUE(write_file(registry(), content));
  EXPECT_EQ(GetUniqueKeyFromStr("one_too_many"), 0u);
  EXPECT_EQ(read_file(registry()), content);
}

TEST_F(KeyRegistry, UnreadableRegistryGivesZero) {
  // The second header is not closed. The largest number cannot be settled in such a file, so no
  // key is given and the file stays as it is.
  std::string content = "[Unique Numeric Value Key Section]\n[broken\n";
  ASSERT_TRUE(write_file(registry(), content));
  EXPECT_EQ(GetUniqueKeyFromStr("x"), 0u);
  EXPECT_EQ(read_file(registry()), content);
}

TEST_F(KeyRegistry, WithoutTheIpcNamesThereIsNoKey) {
  std::string saved = p_gIPCINIPathFileName;
  astring* registryName = p_gIPCINIPathFileName;
  p_gIPCINIPathFileName = nullptr;
  EXPECT_EQ(GetUniqueKeyFromStr("x"), 0u);
  // Put back before the next call, so that the null string is tested with the registry name in
  // place. The check above does not end the test on failure, so this line is always reached.
  p_gIPCINIPathFileName = registryName;
  EXPECT_EQ(GetUniqueKeyFromStr(nullptr), 0u);
}

TEST_F(KeyRegistry, AProcessThatCannotWriteOnlyLooksUp) {
  ASSERT_EQ(GetUniqueKeyFromStr("known"), 300001u);
  // Opens the directory to other users, so that the child can still reach the registry for reading
  // after it gives up its rights.
  ASSERT_EQ(::chmod(env_.dir().path().c_str(), 0755), 0);
  int code = ktr::testkit::run_in_child([] {
    ktr::testkit::ini_fresh_locks_in_child();
    // The group has to go first: once the user ID is dropped, the process may no longer change its
    // group. 98 marks a failed setup, apart from the results 1 and 2 below.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 98;
    if (GetUniqueKeyFromStr("known") != 300001u) return 1;
    // A new string would need a write, so it gets 0 and not a number that was never recorded.
    if (GetUniqueKeyFromStr("new") != 0u) return 2;
    return 0;
  });
  EXPECT_EQ(code, 0);
  expect_consistent();
}

TEST_F(KeyRegistry, ConcurrentProcessesNeverShareAKey) {
  constexpr int kProcesses = 6;
  constexpr int kNames = 12;
  ktr::testkit::TempDir results;
  std::vector<std::unique_ptr<ktr::testkit::ChildProcess>> children;
  // All children are started before the first is waited for, so their requests can overlap.
  for (int p = 0; p < kProcesses; ++p) {
    std::string out = results.file("p" + std::to_string(p));
    children.push_back(std::make_unique<ktr::testkit::ChildProcess>([p, out] {
      ktr::testkit::ini_fresh_locks_in_child();
      std::string lines;
      // Every process asks for the same names, in its own order.
      for (int i = 0; i < kNames; ++i) {
        // The step p + 1 varies the order. Where it shares a factor with 12, names repeat: p = 1
        // asks twice for each of six names. The first process steps by one and so covers all
        // twelve.
        std::string name = "name" + std::to_string((i * (p + 1)) % kNames);
        u32 key = GetUniqueKeyFromStr(name.c_str());
        if (key == 0) return 1;
        lines += name + " " + std::to_string(key) + "\n";
      }
      return write_file(out, lines) ? 0 : 2;
    }));
  }
  for (auto& child : children) EXPECT_EQ(child->wait(), 0);
  std::map<std::string, std::string> keyOf;
  for (int p = 0; p < kProcesses; ++p) {
    std::istringstream in(read_file(results.file("p" + std::to_string(p))));
    std::string name, key;
    int seen = 0;
    while (in >> name >> key) {
      ++seen;
      // The first process read sets the number for a name; emplace leaves it in place, and any
      // other process must have got the same one.
      auto [it, inserted] = keyOf.emplace(name, key);
      EXPECT_EQ(it->second, key) << name;
    }
    EXPECT_EQ(seen, kNames);
  }
  std::set<std::string> keys;
  for (const auto& entry : keyOf) keys.insert(entry.second);
  // Equal sizes mean that no two names share a number.
  EXPECT_EQ(keys.size(), keyOf.size());
  EXPECT_EQ(keyOf.size(), static_cast<size_t>(kNames));
  expect_consistent();
}

TEST_F(KeyRegistry, OutOfMemoryNeverLeavesAHalfEntry) {
  ASSERT_EQ(GetUniqueKeyFromStr("first"), 300001u);
  int name = 0;
  u32 allocations = ktr::test::sweep_allocation_failures(
      [&] {
        // A new name for every run makes each one take the path that adds entries; a repeated name
        // could end in a mere lookup.
        std::string key = "swept" + std::to_string(name++);
        // The result is not checked because a failed allocation may well give 0. What counts is
        // that both sections still match afterwards.
        GetUniqueKeyFromStr(key.c_str());
      },
      [&](u32 k) {
        SCOPED_TRACE(k);
        expect_consistent();
      });
  // A count of 0 would mean that the sweep had no allocation to fail and so proved nothing.
  EXPECT_GT(allocations, 0u);
  // Whatever failed, the numbers stay unique.
  auto byName = entries("Unique String Name Key Section");
  std::set<std::string> numbers;
  for (const auto& entry : byName) numbers.insert(entry.second);
  EXPECT_EQ(numbers.size(), byName.size());
}

}  // namespace
