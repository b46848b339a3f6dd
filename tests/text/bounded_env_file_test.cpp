#include <ktrbas/support/memory.h>
#include <ktrbas/text/wide_string.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/alloc_fault.h"
#include "testkit/temp_dir.h"
#include "testkit/wide_guarded_buffer.h"

namespace {

using ktr::testkit::GuardedBuffer;

// An environment variable of this test alone, removed afterwards.
class BoundedEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side from using the same name.
    name_ = "KTRBAS_WIDE_TEST_" + std::to_string(getpid());
    // Five characters, so the sizes expected below are 6 with the terminator.
    setenv(name_.c_str(), "hello", 1);
  }
  void TearDown() override { unsetenv(name_.c_str()); }
  const char* name() const { return name_.c_str(); }
  std::string name_;
};

// A null buffer is refused only together with a nonzero size; null with size 0 is the size query
// of the next test. A real buffer with size 0 is refused as well.
TEST_F(BoundedEnv, GetenvChecksItsArgumentsFirst) {
  size_t needed = 99;
  GuardedBuffer<char> dst(8, "zz");
  EXPECT_EQ(getenv_s(nullptr, dst.data(), 8, name()), 22);
  EXPECT_EQ(getenv_s(&needed, nullptr, 8, name()), 22);
  EXPECT_EQ(getenv_s(&needed, dst.data(), 0, name()), 22);
  EXPECT_EQ(getenv_s(&needed, dst.data(), 8, nullptr), 22);
  EXPECT_EQ(needed, 99u);
  EXPECT_TRUE(dst.untouched());
}

TEST_F(BoundedEnv, GetenvOfASetVariable) {
  size_t needed = 0;
  EXPECT_EQ(getenv_s(&needed, nullptr, 0, name()), 0);  // size query
  EXPECT_EQ(needed, 6u);

  // Five cells hold the letters but not the terminator. The call refuses with 34 yet still reports
  // 6, so a caller can retry with enough room.
  GuardedBuffer<char> small(5, "zz");
  needed = 0;
  EXPECT_EQ(getenv_s(&needed, small.data(), 5, name()), 34);
  EXPECT_EQ(needed, 6u);
  EXPECT_TRUE(small.untouched());

  GuardedBuffer<char> exact(6, "zz");
  EXPECT_EQ(getenv_s(&needed, exact.data(), 6, name()), 0);
  EXPECT_EQ(exact.text(), "hello");
  EXPECT_TRUE(exact.guards_intact());
}

// A missing variable is no error here: the status is 0, needed becomes 0 and a given buffer is
// emptied.
TEST_F(BoundedEnv, GetenvOfAMissingVariable) {
  unsetenv(name());
  size_t needed = 99;
  EXPECT_EQ(getenv_s(&needed, nullptr, 0, name()), 0);
  EXPECT_EQ(needed, 0u);
  GuardedBuffer<char> dst(4, "abc");
  needed = 99;
  EXPECT_EQ(getenv_s(&needed, dst.data(), 4, name()), 0);
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(dst.text(), "");
}

TEST_F(BoundedEnv, DupenvHandsBackAHeapCopy) {
  char* out = reinterpret_cast<char*>(1);
  size_t length = 99;
  ASSERT_EQ(_dupenv_s(&out, &length, name()), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "hello");
  EXPECT_EQ(length, 6u);
  free(out);  // the caller frees with the system heap

  // An empty value still yields an allocated string, of length 1 for its terminator. This copy
  // goes back through SMFreeMem and the one above through free, so the allocation has to suit
  // both.
  setenv(name(), "", 1);
  ASSERT_EQ(_dupenv_s(&out, &length, name()), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(length, 1u);
  SMFreeMem(out);
}

TEST_F(BoundedEnv, DupenvFailures) {
  char* out = nullptr;
  size_t length = 0;
  EXPECT_EQ(_dupenv_s(nullptr, &length, name()), 22);
  EXPECT_EQ(_dupenv_s(&out, nullptr, name()), 22);
  EXPECT_EQ(_dupenv_s(&out, &length, nullptr), 22);

  out = reinterpret_cast<char*>(1);
  length = 99;
  // name() only hands out a stored pointer, so nothing between this line and the call under test
  // allocates and uses up the failure.
  ktr::test::fail_nth_allocation(1);
  EXPECT_EQ(_dupenv_s(&out, &length, name()), 12);
  ktr::test::fail_nth_allocation(0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(length, 0u);

  // _dupenv_s reports a missing variable as 22, where getenv_s returns 0 for it.
  unsetenv(name());
  out = reinterpret_cast<char*>(1);
  length = 99;
  EXPECT_EQ(_dupenv_s(&out, &length, name()), 22);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(length, 0u);
}

TEST(BoundedFile, FopenReportsTheSystemErrorNumber) {
  ktr::testkit::TempDir dir;
  std::string path = dir.write("present.txt", "data");
  // This pointer is only compared, never used as a stream. It must survive the three refused calls
  // and turn null on the failed open.
  FILE* file = reinterpret_cast<FILE*>(1);
  EXPECT_EQ(fopen_s(nullptr, path.c_str(), "r"), 22);
  EXPECT_EQ(fopen_s(&file, nullptr, "r"), 22);
  EXPECT_EQ(fopen_s(&file, path.c_str(), nullptr), 22);
  EXPECT_EQ(file, reinterpret_cast<FILE*>(1));

  EXPECT_EQ(fopen_s(&file, dir.file("absent.txt").c_str(), "r"), ENOENT);
  EXPECT_EQ(file, nullptr);
  ASSERT_EQ(fopen_s(&file, path.c_str(), "r"), 0);
  ASSERT_NE(file, nullptr);
  // The zeroed array supplies the terminator behind the four bytes read, which the string
  // comparison needs.
  char text[8] = {};
  EXPECT_EQ(fread(text, 1, sizeof text, file), 4u);
  EXPECT_STREQ(text, "data");
  fclose(file);
}

TEST(BoundedFile, SopenOpensAndCreatesWithTheUsualMode) {
  ktr::testkit::TempDir dir;
  s32 fd = 99;
  EXPECT_EQ(_sopen_s(nullptr, "x", O_RDONLY), 22);
  EXPECT_EQ(_sopen_s(&fd, nullptr, O_RDONLY), 22);
  EXPECT_EQ(fd, 99);

  EXPECT_EQ(_sopen_s(&fd, dir.file("absent").c_str(), O_RDONLY), ENOENT);
  EXPECT_EQ(fd, -1);

  // The mask belongs to the whole process, so it is put back right after the call, before an
  // assertion can leave the test. A requested mode of 0666 under mask 022 gives the 0644 checked
  // below.
  mode_t old = umask(022);
  std::string created = dir.file("created");
  EXPECT_EQ(_sopen_s(&fd, created.c_str(), O_CREAT | O_WRONLY | O_EXCL), 0);
  umask(old);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  close(fd);

  EXPECT_EQ(_sopen_s(&fd, created.c_str(), O_CREAT | O_WRONLY | O_EXCL), EEXIST);
}

TEST(BoundedFile, TmpnamFitsTheNameOrRefuses) {
  GuardedBuffer<char> tiny(4, "zz");
  EXPECT_EQ(tmpnam_s(tiny.data(), 4), 34);
  EXPECT_TRUE(tiny.untouched());
  EXPECT_EQ(tmpnam_s(tiny.data(), 0), 22);
  EXPECT_EQ(tmpnam_s(nullptr, 4), 22);
  EXPECT_TRUE(tiny.untouched());

  GuardedBuffer<char> room(L_tmpnam, "");
  ASSERT_EQ(tmpnam_s(room.data(), L_tmpnam), 0);
  EXPECT_TRUE(room.guards_intact());
  std::string name = room.text();
  // The C library's form: the folder, "/file" and six letters or digits.
  const std::string stem = std::string(P_tmpdir) + "/file";
  ASSERT_EQ(name.size(), stem.size() + 6) << name;
  EXPECT_EQ(name.rfind(stem, 0), 0u) << name;
  for (char c : name.substr(stem.size())) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
  EXPECT_FALSE(ktr::testkit::file_exists(name));

  GuardedBuffer<char> second(L_tmpnam, "");
  ASSERT_EQ(tmpnam_s(second.data(), L_tmpnam), 0);
  EXPECT_NE(second.text(), name);
}

}  // namespace
