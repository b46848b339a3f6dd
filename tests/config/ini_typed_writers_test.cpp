// Typed, binary and UCS-2 values written as text and read back.
#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/ini_env.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::IniEnv;
using ktr::testkit::read_file;

// The tests write through the typed writers to typed.ini inside an IniEnv, then check the raw
// file, the stored text through text_of, or the value a typed reader gives back. In the checks 0
// is success, 264 answers a bad size or value, and 2 answers a bad section, key, path or type.
class IniTypedWriters : public ::testing::Test {
 protected:
  void SetUp() override { path_ = env_.path("typed.ini"); }
  const char* path() const { return path_.c_str(); }
  // The value text of key, as stored.
  std::string text_of(const char* key) {
    // The longest value text is 8192 characters, so 8200 bytes hold it with its terminator.
    char buffer[8200];
    u32 size = sizeof buffer;
    if (ReadINIFileValue_astring("T", key, buffer, &size, nullptr, 0, path(), TRUE) != 0) return "<none>";
    return buffer;
  }

  IniEnv env_;
  std::string path_;
};

TEST_F(IniTypedWriters, NumbersAndBooleansAsText) {
  d64 d = 2.5;
  s64 s64v = INT64_MIN;
  u64 u64v = UINT64_MAX;
  s32 s32v = -42;
  u32 u32v = 4294967295u;
  // The value 2 is neither TRUE nor FALSE; it shows how a nonzero value other than TRUE is stored.
  booln t = TRUE, two = 2, f = FALSE;
  ASSERT_EQ(WriteINIFileValue_d64("T", "d", &d, 8, path(), TRUE), 0);
  ASSERT_EQ(WriteINIFileValue_s64("T", "s64", &s64v, 8, path(), TRUE), 0);
  ASSERT_EQ(WriteINIFileValue_u64("T", "u64", &u64v, 8, path(), TRUE), 0);
  ASSERT_EQ(WriteINIFileValue_s32("T", "s32", &s32v, 4, path(), TRUE), 0);
  ASSERT_EQ(WriteINIFileValue_u32("T", "u32", &u32v, 4, path(), TRUE), 0);
  ASSERT_EQ(WriteINIFileValue_booln("T", "t", &t, 2, path(), TRUE), 0);
  ASSERT_EQ(WriteINIFileValue_booln("T", "two", &two, 2, path(), TRUE), 0);
  ASSERT_EQ(WriteINIFileValue_booln("T", "f", &f, 2, path(), TRUE), 0);
  // Doubles get eight decimals, and the booln 2 comes out as FALSE: being nonzero is not enough to
  // be written as TRUE.
  EXPECT_EQ(read_file(path_),
            "[T]\nd=2.50000000\ns64=-9223372036854775808\nu64=18446744073709551615\ns32=-42\nu32=4294967295\n"
            "t=TRUE\ntwo=FALSE\nf=FALSE\n");
  s64 backS64 = 0;
  // The readers take the buffer size in and give the value size back through the same variable.
  // One variable serves the three reads because each value is 8 bytes.
  u32 size = 8;
  EXPECT_EQ(ReadINIFileValue_s64("T", "s64", &backS64, &size, nullptr, 0, path(), TRUE), 0);
  EXPECT_EQ(backS64, INT64_MIN);
  u64 backU64 = 0;
  EXPECT_EQ(ReadINIFileValue_u64("T", "u64", &backU64, &size, nullptr, 0, path(), TRUE), 0);
  EXPECT_EQ(backU64, UINT64_MAX);
  d64 backD = 0;
  EXPECT_EQ(ReadINIFileValue_d64("T", "d", &backD, &size, nullptr, 0, path(), TRUE), 0);
  EXPECT_EQ(backD, 2.5);
}

TEST_F(IniTypedWriters, HugeDoublesAreWrittenInFull) {
  for (d64 v : {1e85, -1e300, DBL_MAX}) {
    ASSERT_EQ(WriteINIFileValue_d64("T", "big", &v, 8, path(), TRUE), 0);
    d64 back = 0;
    u32 size = 8;
    ASSERT_EQ(ReadINIFileValue_d64("T", "big", &back, &size, nullptr, 0, path(), TRUE), 0);
    EXPECT_EQ(back, v);
  }
  // DBL_MAX was written last, so its text is the one measured: 309 digits before the point, then
  // the point and eight decimals, 318 characters in all.
  EXPECT_EQ(text_of("big").size(), 309u + 9u);
}

TEST_F(IniTypedWriters, ArgumentsAndDeletion) {
  u32 v = 5;
  ASSERT_EQ(WriteINIFileValue_u32("T", "k", &v, 4, path(), TRUE), 0);
  ASSERT_EQ(WriteINIFileValue_u32("T", "j", &v, 4, path(), TRUE), 0);
  // The size must be exactly that of the type: 4 for u32, and below 8 for d64 and 2 for booln.
  EXPECT_EQ(WriteINIFileValue_u32("T", "k", &v, 3, path(), TRUE), 264);
  EXPECT_EQ(WriteINIFileValue_u32("T", "k", nullptr, 4, path(), TRUE), 264);
  EXPECT_EQ(WriteINIFileValue_u32(nullptr, "k", &v, 4, path(), TRUE), 2);
  EXPECT_EQ(WriteINIFileValue_u32("T", nullptr, &v, 4, path(), TRUE), 2);
  EXPECT_EQ(WriteINIFileValue_u32("T", "k", &v, 4, nullptr, TRUE), 2);
  d64 d = 1;
  EXPECT_EQ(WriteINIFileValue_d64("T", "k", &d, 7, path(), TRUE), 264);
  booln b = TRUE;
  EXPECT_EQ(WriteINIFileValue_booln("T", "k", &b, 1, path(), TRUE), 264);
  // None of the refused calls touched the stored 5.
  EXPECT_EQ(read_file(path_), "[T]\nk=5\nj=5\n");
  // A null value deletes only together with size 0; the null with size 4 above was an error.
  EXPECT_EQ(WriteINIFileValue_u32("T", "k", nullptr, 0, path(), TRUE), 0);
  EXPECT_EQ(read_file(path_), "[T]\nj=5\n");
}

TEST_F(IniTypedWriters, BinaryValuesAsHexLists) {
  const u8 bytes[] = {0x01, 0xAB, 0xFF};
  ASSERT_EQ(WriteINIFileValue_binary("T", "b", bytes, 3, path(), TRUE), 0);
  EXPECT_EQ(text_of("b"), "0x01,0xAB,0xFF");
  // Each byte takes four characters and a comma stands between two bytes, so n bytes need 5n - 1
  // characters. 1638 bytes give 8189, which fits the limit of 8192; 1639 would give 8194.
  std::vector<u8> most(1638, 0x5A);
  ASSERT_EQ(WriteINIFileValue_binary("T", "most", most.data(), 1638, path(), TRUE), 0);
  EXPECT_EQ(text_of("most").size(), 8189u);
  std::vector<u8> back(2048);
  u32 size = 2048;
  ASSERT_EQ(ReadINIFileValue_binary("T", "most", back.data(), &size, nullptr, 0, path(), TRUE), 0);
  EXPECT_EQ(size, 1638u);
  EXPECT_EQ(std::vector<u8>(back.begin(), back.begin() + 1638), most);
  // The buffer is as long as the largest size passed below, so every declared size is backed by
  // real bytes.
  std::vector<u8> tooMany(2049, 1);
  std::string before = read_file(path_);
  EXPECT_EQ(WriteINIFileValue_binary("T", "x", tooMany.data(), 1639, path(), TRUE), 264);
  EXPECT_EQ(WriteINIFileValue_binary("T", "x", tooMany.data(), 2049, path(), TRUE), 264);
  // Size 0 with a pointer is refused; deletion needs the null pointer as well, as at the end of
  // this test.
  EXPECT_EQ(WriteINIFileValue_binary("T", "x", tooMany.data(), 0, path(), TRUE), 264);
  EXPECT_EQ(WriteINIFileValue_binary("T", "x", nullptr, 3, path(), TRUE), 264);
  EXPECT_EQ(WriteINIFileValue_binary(nullptr, "x", bytes, 3, path(), TRUE), 2);
  EXPECT_EQ(read_file(path_), before);
  EXPECT_EQ(WriteINIFileValue_binary("T", "b", nullptr, 0, path(), TRUE), 0);
  EXPECT_EQ(text_of("b"), "<none>");
}

TEST_F(IniTypedWriters, UstringsAsTheBytesOfTheirUnits) {
  // Three 16-bit units make 6 bytes, terminator included. Each unit is stored low byte first, so
  // u'A' becomes 0x41,0x00.
  const ustring text[] = {u'A', u'\x00e9', 0};
  ASSERT_EQ(WriteINIFileValue_ustring("T", "w", text, 6, path(), TRUE), 0);
  EXPECT_EQ(text_of("w"), "0x41,0x00,0xE9,0x00,0x00,0x00");
  ustring back[4] = {};
  u32 size = sizeof back;
  ASSERT_EQ(ReadINIFileValue_ustring("T", "w", back, &size, nullptr, 0, path(), TRUE), 0);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::memcmp(back, text, 6), 0);
  const ustring unterminated[] = {u'A', u'B'};
  // Size 4 goes with two units that have no terminator, 5 is no whole number of units, 8 differs
  // from the 6 bytes that end with the terminator, and 0 comes with a pointer that is not null.
  for (u32 wrong : {4u, 5u, 8u, 0u}) {
    EXPECT_EQ(WriteINIFileValue_ustring("T", "x", wrong == 4 ? unterminated : text, wrong, path(), TRUE), 264)
        << wrong;
  }
  // The hex text sets the limit here too: 2048 bytes would need 10239 characters, so even this
  // properly terminated string is refused.
  std::vector<ustring> longest(1024, u'z');
  longest.back() = 0;
  EXPECT_EQ(WriteINIFileValue_ustring("T", "long", longest.data(), 2048, path(), TRUE), 264);
  std::vector<ustring> tooLong(1025, u'z');
  tooLong.back() = 0;
  EXPECT_EQ(WriteINIFileValue_ustring("T", "long", tooLong.data(), 2050, path(), TRUE), 264);
  EXPECT_EQ(WriteINIFileValue_ustring("T", "w", nullptr, 6, path(), TRUE), 264);
  EXPECT_EQ(WriteINIFileValue_ustring("T", "w", nullptr, 0, path(), TRUE), 0);
  EXPECT_EQ(text_of("w"), "<none>");
}

TEST_F(IniTypedWriters, PathWriterDispatchesOnTheType) {
  u32 n = 7;
  // The third argument selects the writer: 5 stores a u32, 1 a string and 8 an s64. The string's
  // size of 4 counts its terminator.
  EXPECT_EQ(WriteINIPathFileValue("T", "n", 5, &n, 4, path(), TRUE), 0);
  EXPECT_EQ(WriteINIPathFileValue("T", "s", 1, "str", 4, path(), TRUE), 0);
  s64 m = -7;
  EXPECT_EQ(WriteINIPathFileValue("T", "m", 8, &m, 8, path(), TRUE), 0);
  EXPECT_EQ(read_file(path_), "[T]\nn=7\ns=str\nm=-7\n");
  // Types 0 and 10 select no writer and give 2, the same status as a bad name.
  for (u32 type : {0u, 10u}) EXPECT_EQ(WriteINIPathFileValue("T", "n", type, &n, 4, path(), TRUE), 2);
}

}  // namespace
