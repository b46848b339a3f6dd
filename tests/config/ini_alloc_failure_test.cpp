// Every allocation of a read or write failing in turn: the statuses, no leak,
// and the file or its backup still holding a complete version.
#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>
#include <ktrbas/support/memory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/alloc_fault.h"
#include "testkit/ini_env.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::read_file;
using ktr::testkit::write_file;

// The text in before serves twice: each attempt starts from it, and a failed attempt must leave
// it, so it has to be exactly what a read gives back.
struct WriteCase {
  const char* name;
  std::string before;  // empty: no file
  std::function<s32(const char* path)> write;
  std::string after;
};

// A case prints as its name: GoogleTest would otherwise dump the record's
// bytes, padding included.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class IniAllocationFailures : public ::testing::TestWithParam<WriteCase> {
 protected:
  ktr::testkit::IniEnv env_;
};

// The content a reader sees (after its recovery of a backup).
std::string content_as_read(const std::string& path) {
  // The read is made for its side effect, the recovery of a backup. Its list and status are
  // ignored, and a path still absent afterwards gives "", which equals the before of a case that
  // starts without a file.
  char list[256];
  u32 size = sizeof list;
  ReadINIFileValue_astring(nullptr, nullptr, list, &size, nullptr, 0, path.c_str(), TRUE);
  return ktr::testkit::file_exists(path) ? read_file(path) : "";
}

TEST_P(IniAllocationFailures, WritesFailCleanly) {
  const WriteCase& c = GetParam();
  std::string path = env_.path("oom.ini");
  // Unlinking first makes a case with an empty before start without a file again. The assertion
  // needs a lambda that returns void, and on failure it leaves only the lambda, not the test.
  auto reset = [&] {
    ::unlink(path.c_str());
    if (!c.before.empty()) {
      ASSERT_TRUE(write_file(path, c.before));
    }
  };
  reset();
  s32 status = KTR_SUCCESS;
  u32 allocations = ktr::test::sweep_allocation_failures([&] { status = c.write(path.c_str()); },
                                                         [&](u32 k) {
                                                           SCOPED_TRACE(k);
                                                           EXPECT_NE(status, KTR_SUCCESS);
                                                           EXPECT_TRUE(status == KTR_OUT_OF_MEMORY ||
                                                                       status == KTR_FAILED)
                                                               << status;
                                                           EXPECT_EQ(content_as_read(path), c.before);
                                                           // The listing comes after content_as_read because
                                                           // that read has to bring back a backup first. The
                                                           // exact string then rules out a leftover backup or
                                                           // temporary file.
                                                           EXPECT_EQ(ktr::testkit::ini_directory_listing(
                                                                         env_.dir().path()),
                                                                     c.before.empty() ? ".ipc " : ".ipc oom.ini ");
                                                           // The next attempt, and in the end the one that
                                                           // succeeds, must start from before, or after would
                                                           // not match.
                                                           reset();
                                                         });
  EXPECT_GT(allocations, 0u);
  EXPECT_EQ(status, KTR_SUCCESS);
  EXPECT_EQ(read_file(path), c.after);
}

// The size counts the terminating null, so "2" is passed as 2. A null value goes with size 0 and
// deletes the key; with a null key as well it deletes the section.
s32 set_value(const char* path, const char* section, const char* key, const char* value) {
  return WriteINIFileValue_astring(section, key, value, value ? static_cast<u32>(std::strlen(value)) + 1 : 0, path,
                                   TRUE);
}

// The expected texts also fix the layout: a new key goes behind the last key of its section,
// before the blank line, and an appended section is set off by a blank line unless it opens a new
// file.
INSTANTIATE_TEST_SUITE_P(
    Writes, IniAllocationFailures,
    ::testing::Values(
        WriteCase{"update", "[S]\na=1\n\n#c\n[T]\n", [](const char* p) { return set_value(p, "S", "b", "2"); },
                  "[S]\na=1\nb=2\n\n#c\n[T]\n"},
        WriteCase{"replace", "[S]\nk=1\n", [](const char* p) { return set_value(p, "S", "k", "2"); }, "[S]\nk=2\n"},
        WriteCase{"delete_key", "[S]\nk=1\nj=2\n", [](const char* p) { return set_value(p, "S", "k", nullptr); },
                  "[S]\nj=2\n"},
        WriteCase{"delete_section", "[S]\nk=1\n[T]\nj=2\n",
                  [](const char* p) { return set_value(p, "S", nullptr, nullptr); }, "[T]\nj=2\n"},
        WriteCase{"append_section", "[S]\nk=1\n", [](const char* p) { return set_value(p, "N", "k", "v"); },
                  "[S]\nk=1\n\n[N]\nk=v\n"},
        WriteCase{"new_file", "", [](const char* p) { return set_value(p, "N", "k", "v"); }, "[N]\nk=v\n"},
        WriteCase{"binary", "[S]\nk=1\n",
                  [](const char* p) {
                    const u8 bytes[] = {1, 2, 3};
                    return WriteINIFileValue_binary("S", "b", bytes, 3, p, TRUE);
                  },
                  "[S]\nk=1\nb=0x01,0x02,0x03\n"},
        WriteCase{"u64", "[S]\nk=1\n",
                  [](const char* p) {
                    u64 v = 7;
                    return WriteINIFileValue_u64("S", "k", &v, 8, p, TRUE);
                  },
                  "[S]\nk=7\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& param) { return std::string(param.param.name); });

// Each lambda returns whether one attempt ended in an allowed way. The outputs are locals of the
// lambda, so a result left by an earlier attempt can't pass for a new one.
TEST(IniAllocationFailuresOfReads, ReadsReportShortMemory) {
  ktr::testkit::IniEnv env;
  std::string path = env.path("reads.ini");
  ASSERT_TRUE(write_file(path, "[S]\nk=12\nb=0x01,0x02\nlist=a,b\n"));
  const char* p = path.c_str();
  const INIEnumMapEntry table[] = {{"none", 99, 0}, {"a", 1, 0}, {"b", 2, 0}};
  std::function<bool()> reads[] = {
      [&] {
        char value[8] = "";
        u32 size = sizeof value;
        s32 s = ReadINIFileValue_astring("S", "k", value, &size, "dd", 3, p, TRUE);
        if (s == KTR_SUCCESS) return std::string(value) == "12";
        // Without memory for the scan the default stands in; without a lock nothing does.
        if (s == KTR_FAILED) return std::string(value) == "dd" && size == 3;
        return s == KTR_OUT_OF_MEMORY && size == sizeof value;
      },
      [&] {
        u32 value = 0, fallback = 5, size = 4;
        s32 s = ReadINIFileValue_u32("S", "k", &value, &size, &fallback, 4, p, TRUE);
        // value starts at 0, so 5 after either failure shows that the fallback was really copied.
        return s == KTR_SUCCESS ? value == 12 : ((s == KTR_OUT_OF_MEMORY || s == KTR_FAILED) && value == 5);
      },
      [&] {
        u8 value[4];
        u32 size = 4;
        s32 s = ReadINIFileValue_binary("S", "b", value, &size, nullptr, 0, p, TRUE);
        // Without a default, a failure has to bring size down from 4 to 0; success gives the two
        // bytes of 0x01,0x02.
        return s == KTR_SUCCESS ? size == 2 : ((s == KTR_OUT_OF_MEMORY || s == KTR_FAILED) && size == 0);
      },
      [&] {
        u32 size = 0;
        char* value = ReadINISectionKeyUTF8Value("S", "k", nullptr, &size, p, TRUE);
        bool ok = value == nullptr ? size == 0 : std::string(value) == "12";
        SMFreeMem(value);
        return ok;
      },
      [&] {
        u32 v = ReadINIEnums32Value("S", "list", table, 3, TRUE, p, TRUE);
        // a is 1 and b is 2, so a full read gives 3 and one that took only a gives 1. The call
        // returns no status, so a failure has to show in the value itself.
        return v == 3 || v == 1 || v == 0x80000000u;
      },
  };
  for (auto& read : reads) {
    bool ok = true;
    u32 allocations = ktr::test::sweep_allocation_failures([&] { ok = read(); }, [&](u32 k) { EXPECT_TRUE(ok) << k; });
    // After the sweep ok holds the verdict on the last attempt, the one in which no allocation
    // failed.
    EXPECT_TRUE(ok);
    EXPECT_GT(allocations, 0u);
  }
  EXPECT_EQ(read_file(path), "[S]\nk=12\nb=0x01,0x02\nlist=a,b\n");
}

}  // namespace
