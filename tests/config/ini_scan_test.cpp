// The reader's format, through the scanning steps on open streams.
#include <ktrbas/ini/reader.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::TempDir;

// A stream reading content from a temporary file.
class Stream {
 public:
  // A failed open leaves a null stream. The scanning functions refuse that as an invalid
  // parameter, so it shows up as a wrong status and not as a crash.
  explicit Stream(const std::string& content) {
    path_ = dir_.write("scan.ini", content);
    stream_ = std::fopen(path_.c_str(), "r");
  }
  // Runs before the members are destroyed, so the file is closed by the time dir_ goes.
  ~Stream() {
    if (stream_ != nullptr) std::fclose(stream_);
  }
  FILE* get() const { return stream_; }

 private:
  TempDir dir_;
  std::string path_;
  FILE* stream_ = nullptr;
};

// One lookup in a small file. The name also becomes part of the test's name, so it must be unique
// and made of letters, digits and underscores. The value is compared on success only.
struct ValueCase {
  const char* name;
  std::string file;
  const char* section;
  const char* key;
  s32 status;
  std::string value;
};

// A case prints as its name: GoogleTest would otherwise dump the record's
// bytes, with the unused room of its strings.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class IniScanValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(IniScanValue, FindsTheValueAsTheFormatSays) {
  const ValueCase& c = GetParam();
  Stream stream(c.file);
  char buffer[256];
  // On failure the first byte must still be this filler: GetValue writes nothing unless it
  // succeeds.
  std::memset(buffer, 'x', sizeof buffer);
  u32 size = sizeof buffer;
  ASSERT_EQ(GetValue(c.section, c.key, buffer, &size, stream.get()), c.status);
  if (c.status == KTR_SUCCESS) {
    EXPECT_EQ(std::string(buffer), c.value);
    EXPECT_EQ(size, c.value.size() + 1);
  } else {
    EXPECT_EQ(size, sizeof buffer);
    EXPECT_EQ(buffer[0], 'x');
  }
}

// Status 261 stands for a malformed header, 262 for a missing section and 263 for a missing key.
// The same "[B" gives 261 while the section is still being looked for, but inside the section it
// just ends the search with 263. The texts with a zero byte pass their length, 12 and 13, because
// a plain literal would be cut at the zero.
INSTANTIATE_TEST_SUITE_P(
    Format, IniScanValue,
    ::testing::Values(
        ValueCase{"plain", "[S]\nk=v\n", "S", "k", 0, "v"},
        ValueCase{"blanks_are_part_of_key_and_value", "[S]\nk = v\n", "S", "k ", 0, " v"},
        ValueCase{"key_without_its_blank_is_missing", "[S]\nk = v\n", "S", "k", 263, ""},
        ValueCase{"leading_blanks_of_key_skipped", "[S]\n \t k=v\n", "S", "k", 0, "v"},
        ValueCase{"crlf_value_keeps_cr", "[S]\r\nk=v\r\n", "S", "k", 0, "v\r"},
        ValueCase{"header_blanks_kept", "[ Net ]\nk=v\n", "Net", "k", 262, ""},
        ValueCase{"header_with_blanks_found", "[ Net ]\nk=v\n", " Net ", "k", 0, "v"},
        ValueCase{"text_after_bracket_ignored", "[Net] trailing words\nk=v\n", "Net", "k", 0, "v"},
        ValueCase{"indented_header", "  [S]\nk=v\n", "S", "k", 0, "v"},
        ValueCase{"section_case_sensitive", "[Net]\nk=v\n", "net", "k", 262, ""},
        ValueCase{"key_case_sensitive", "[S]\nKey=v\n", "S", "key", 263, ""},
        ValueCase{"first_section_wins", "[A]\nx=1\n[A]\ny=2\n", "A", "y", 263, ""},
        ValueCase{"first_key_wins", "[A]\nk=1\nk=2\n", "A", "k", 0, "1"},
        ValueCase{"second_equals_in_value", "[A]\nk=a=b\n", "A", "k", 0, "a=b"},
        ValueCase{"empty_key", "[A]\n=v\n", "A", "", 0, "v"},
        ValueCase{"indented_empty_key", "[A]\n  =v\n", "A", "", 0, "v"},
        ValueCase{"empty_value", "[A]\nk=\n", "A", "k", 0, ""},
        ValueCase{"last_line_without_line_feed", "[A]\nk=v", "A", "k", 0, "v"},
        ValueCase{"comment_hash", "[A]\n#k=1\nk=2\n", "A", "k", 0, "2"},
        ValueCase{"comment_semicolon", "[A]\n;k=1\n", "A", "k", 263, ""},
        ValueCase{"indented_hash_is_a_key", "[A]\n #k=1\n", "A", "#k", 0, "1"},
        ValueCase{"lines_before_first_section_ignored", "k=0\n[A]\nj=1\n", "A", "k", 263, ""},
        ValueCase{"line_without_equals_skipped", "[A]\nk\nk=2\n", "A", "k", 0, "2"},
        ValueCase{"malformed_before_section", "[B\n[A]\nk=1\n", "A", "k", 261, ""},
        ValueCase{"malformed_inside_section_ends_it", "[A]\n[B\nk=1\n", "A", "k", 263, ""},
        ValueCase{"next_header_ends_section", "[A]\n[B]\nk=1\n", "A", "k", 263, ""},
        ValueCase{"missing_section", "[A]\nk=1\n", "C", "k", 262, ""},
        ValueCase{"empty_file", "", "A", "k", 262, ""},
        ValueCase{"empty_section_name", "[]\nk=1\n", "", "k", 0, "1"},
        ValueCase{"nul_ends_the_text", std::string("[A]\nk=ab\0cd\n", 12), "A", "k", 0, "ab"},
        ValueCase{"nul_hides_the_equals", std::string("[A]\nk\0=1\nk=2\n", 13), "A", "k", 0, "2"}),
    [](const ::testing::TestParamInfo<ValueCase>& param) { return std::string(param.param.name); });

TEST(IniScan, ValueTooLargeReportsTheNeededSizeAndLeavesTheBuffer) {
  Stream stream("[S]\nk=abcdef\n");
  char buffer[4] = {'x', 'x', 'x', 'x'};
  u32 size = 4;
  EXPECT_EQ(GetValue("S", "k", buffer, &size, stream.get()), KTR_BUFFER_TOO_SMALL);
  // Six characters and the terminator. A caller can allocate this much and ask again, after
  // rewinding the stream.
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(std::string(buffer, 4), "xxxx");
}

TEST(IniScan, ExactSizeFits) {
  Stream stream("[S]\nk=abcdef\n");
  char buffer[7];
  u32 size = 7;
  EXPECT_EQ(GetValue("S", "k", buffer, &size, stream.get()), KTR_SUCCESS);
  EXPECT_STREQ(buffer, "abcdef");
}

TEST(IniScan, LongLinesAreReadInPieces) {
  // A line of 8449 bytes is one piece; what follows starts a piece of its own
  // and is parsed as a line.
  std::string filler(8449, 'a');
  // The filler fills the first piece exactly and holds no equals sign, so it is skipped. "k=tail"
  // then begins the next piece and counts as a line of its own.
  Stream stream("[S]\n" + filler + "k=tail\nj=1\n");
  char buffer[64];
  u32 size = sizeof buffer;
  EXPECT_EQ(GetValue("S", "k", buffer, &size, stream.get()), KTR_SUCCESS);
  EXPECT_STREQ(buffer, "tail");
}

TEST(IniScan, ValueOfAPieceEndsAtThePiece) {
  std::string value(9000, 'v');
  Stream stream("[S]\nk=" + value + "\n");
  std::string buffer(9000, '\0');
  u32 size = 9000;
  EXPECT_EQ(GetValue("S", "k", buffer.data(), &size, stream.get()), KTR_SUCCESS);
  // The piece also holds "k=", so 8449 - 2 = 8447 characters of the value remain, plus the
  // terminator. The rest of the 9000 is lost without an error status.
  EXPECT_EQ(size, 8449u - 2 + 1);
}

TEST(IniScan, HundredKilobyteLineDoesNotOverrun) {
  // No piece of this line has a closing bracket. The search for T therefore stops at the first one
  // as a malformed header and does not get to [T].
  std::string junk(100 * 1024, '[');
  Stream stream("[S]\nk=1\n" + junk + "\n[T]\nk=2\n");
  char buffer[8];
  u32 size = sizeof buffer;
  EXPECT_EQ(GetValue("T", "k", buffer, &size, stream.get()), KTR_INI_BAD_SECTION);
}

TEST(IniScan, BinaryJunkIsReadSafely) {
  std::string junk;
  // 7919 is odd, so the low byte runs through all 256 values in each 256 steps, among them zeros,
  // brackets and line feeds. Which of the two statuses results does not matter, just that the scan
  // ends with one of them.
  for (int i = 0; i < 20000; ++i) junk += static_cast<char>((i * 7919) & 0xFF);
  Stream stream(junk);
  char buffer[16];
  u32 size = sizeof buffer;
  s32 status = GetValue("S", "k", buffer, &size, stream.get());
  EXPECT_TRUE(status == KTR_INI_BAD_SECTION || status == KTR_INI_SECTION_NOT_FOUND) << status;
}

TEST(IniScan, NullArgumentsAreRefused) {
  Stream stream("[S]\nk=v\n");
  char buffer[8];
  u32 size = sizeof buffer;
  EXPECT_EQ(GetValue(nullptr, "k", buffer, &size, stream.get()), KTR_INVALID_PARAMETER);
  EXPECT_EQ(GetValue("S", nullptr, buffer, &size, stream.get()), KTR_INVALID_PARAMETER);
  EXPECT_EQ(GetValue("S", "k", buffer, nullptr, stream.get()), KTR_INVALID_PARAMETER);
  EXPECT_EQ(GetValue("S", "k", buffer, &size, nullptr), KTR_INVALID_PARAMETER);
  EXPECT_EQ(GetAllKeys("S", nullptr, &size, stream.get()), KTR_INVALID_PARAMETER);
  EXPECT_EQ(GetAllSections(buffer, nullptr, stream.get()), KTR_INVALID_PARAMETER);
}

TEST(IniScan, KeyListFitsOrReportsItsSize) {
  {
    Stream stream("[S]\na=1\nbc=2\n[T]\nz=3\n");
    // Exactly enough: 2 bytes for "a", 3 for "bc" and 1 for the end of the list. The key of [T] is
    // not listed.
    char buffer[6];
    u32 size = sizeof buffer;
    ASSERT_EQ(GetAllKeys("S", buffer, &size, stream.get()), KTR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::string(buffer, 6), std::string("a\0bc\0\0", 6));
  }
  {
    Stream stream("[S]\na=1\nbc=2\n");
    char buffer[4];
    u32 size = sizeof buffer;
    ASSERT_EQ(GetAllKeys("S", buffer, &size, stream.get()), KTR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 6u);
    // The keys that fit stay in the buffer as a proper list: "a", its terminator and the end of
    // the list. The size still reports the 6 bytes the full list needs.
    EXPECT_EQ(std::string(buffer, 3), std::string("a\0\0", 3));
  }
}

TEST(IniScan, KeyListKeepsDuplicatesAndStatuses) {
  {
    Stream stream("[S]\nk=1\n#c=0\nk=2\n");
    char buffer[16];
    u32 size = sizeof buffer;
    ASSERT_EQ(GetAllKeys("S", buffer, &size, stream.get()), KTR_SUCCESS);
    // Both entries of k are listed, though GetValue would return just the first. The comment line
    // adds none.
    EXPECT_EQ(std::string(buffer, size), std::string("k\0k\0\0", 5));
  }
  struct Case {
    std::string file;
    s32 status;
  };
  for (const Case& c : {Case{"[S]\n\n[T]\nk=1\n", 263}, Case{"[T]\nk=1\n", 262}, Case{"[X\n[S]\nk=1\n", 261}}) {
    Stream stream(c.file);
    char buffer[16];
    u32 size = sizeof buffer;
    EXPECT_EQ(GetAllKeys("S", buffer, &size, stream.get()), c.status) << c.file;
    EXPECT_EQ(size, sizeof buffer);
    // Unlike GetValue, a failed key list empties the buffer. The array is not initialised, so the
    // zero has to come from the call.
    EXPECT_EQ(buffer[0], '\0');
  }
  Stream stream("[S]\nk=1\n");
  char small[1];
  u32 size = 1;
  // One byte of room counts as an invalid argument, not as a buffer that is too small.
  EXPECT_EQ(GetAllKeys("S", small, &size, stream.get()), KTR_INVALID_PARAMETER);
}

TEST(IniScan, SectionListInFileOrderWithDuplicates) {
  Stream stream("x=0\n[A]\nk=1\n [B] tail\n[A]\n");
  char buffer[32];
  u32 size = sizeof buffer;
  ASSERT_EQ(GetAllSections(buffer, &size, stream.get()), KTR_SUCCESS);
  // The line before the first header is ignored, and the indented header with text behind it is
  // listed as plain "B".
  EXPECT_EQ(std::string(buffer, size), std::string("A\0B\0A\0\0", 7));
}

TEST(IniScan, SectionListStatuses) {
  struct Case {
    std::string file;
    s32 status;
    u32 size;
  };
  // One malformed header fails the whole list, even after a good one. The last case has room for 4
  // bytes and needs 2 for "A", 6 for "BCDEF" and 1 for the end, which makes 9.
  for (const Case& c : {Case{"k=1\n", 262, 32}, Case{"[A]\n[B\n", 261, 32}, Case{"[A]\n[BCDEF]\n", 16, 9}}) {
    Stream stream(c.file);
    char buffer[32];
    u32 size = c.status == 16 ? 4 : 32;
    EXPECT_EQ(GetAllSections(buffer, &size, stream.get()), c.status) << c.file;
    EXPECT_EQ(size, c.size) << c.file;
  }
}

TEST(IniScan, LongSectionNamesAreMatchedAndListedInFull) {
  std::string name(300, 'n');
  // The second name is the first 255 characters of the first. If names were cut to 255 before
  // comparing, the second lookup would stop at the first header and return "long".
  Stream stream("[" + name + "]\nk=long\n[" + name.substr(0, 255) + "]\nk=short\n");
  char value[16];
  u32 size = sizeof value;
  ASSERT_EQ(GetValue(name.c_str(), "k", value, &size, stream.get()), KTR_SUCCESS);
  EXPECT_STREQ(value, "long");
  // A scan starts where the last one stopped, so the stream is rewound before the next lookup.
  std::rewind(stream.get());
  size = sizeof value;
  ASSERT_EQ(GetValue(name.substr(0, 255).c_str(), "k", value, &size, stream.get()), KTR_SUCCESS);
  EXPECT_STREQ(value, "short");
  std::rewind(stream.get());
  std::string list(1024, '\0');
  size = 1024;
  ASSERT_EQ(GetAllSections(list.data(), &size, stream.get()), KTR_SUCCESS);
  EXPECT_EQ(list.substr(0, size), name + '\0' + name.substr(0, 255) + '\0' + '\0');
}

// name is what the buffer must hold afterwards, also for lines that are refused.
struct HeaderCase {
  const char* line;
  s32 status;
  std::string name;
};

TEST(IniScan, ParseForSectionRecognisesHeaders) {
  // Status -1 means the line is no header, and the name is then emptied. An unclosed header gives
  // 261 with the rest of the line as name, including its line feed.
  for (const HeaderCase& c : {HeaderCase{"[Net]\n", 0, "Net"}, HeaderCase{"  \t[ Net ] x\n", 0, " Net "},
                              HeaderCase{"[]\n", 0, ""}, HeaderCase{"[Net\n", 261, "Net\n"},
                              HeaderCase{"k=[v]\n", -1, ""}, HeaderCase{"", -1, ""},
                              HeaderCase{"#[c]\n", -1, ""}}) {
    char name[256];
    // No zero is left in the buffer, so the comparison below depends on the terminator that
    // ParseForSection writes.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(ParseForSection(c.line, name), c.status) << c.line;
    EXPECT_EQ(std::string(name), c.name) << c.line;
  }
}

TEST(IniScan, ParseForSectionCutsLongNamesToItsBuffer) {
  char guarded[256 + 16];
  std::memset(guarded, 'G', sizeof guarded);
  std::string line = "[" + std::string(400, 'a') + "]\n";
  EXPECT_EQ(ParseForSection(line.c_str(), guarded), KTR_SUCCESS);
  EXPECT_EQ(std::string(guarded), std::string(255, 'a'));
  // The cut name takes 255 characters and a terminator, bytes 0 to 255. The 16 guard bytes from
  // 256 on must stay as they were.
  for (size_t i = 256; i < sizeof guarded; ++i) EXPECT_EQ(guarded[i], 'G');
  char name[256];
  EXPECT_EQ(ParseForSection(nullptr, name), KTR_INVALID_PARAMETER);
  EXPECT_EQ(ParseForSection("[a]", nullptr), KTR_INVALID_PARAMETER);
}

TEST(IniScan, ScansStartAtTheStreamsPosition) {
  Stream stream("[A]\nk=1\n[A]\nk=2\n");
  char buffer[8];
  u32 size = sizeof buffer;
  ASSERT_EQ(GetValue("A", "k", buffer, &size, stream.get()), KTR_SUCCESS);
  EXPECT_STREQ(buffer, "1");
  size = sizeof buffer;
  // The first call stopped behind "k=1", so this one finds the second [A]. Callers that want the
  // whole file searched must rewind first.
  ASSERT_EQ(GetValue("A", "k", buffer, &size, stream.get()), KTR_SUCCESS);
  EXPECT_STREQ(buffer, "2");
}

}  // namespace
