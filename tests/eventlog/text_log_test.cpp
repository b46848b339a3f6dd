/*
 * Drives the UTF-16 text event log through real files in a scratch folder and compares what lands
 * on disk with texts built here. Tests on the fixture append or clear, then read the file back,
 * check its 256-byte header and split the rest into records of lines, so layout, rotation,
 * recovery of a cut file and refused input are judged by bytes and not by status alone. A derived
 * fixture runs the piece writers against a temporary stream. Time is the one field not known
 * beforehand, so it is checked against a range of seconds and then copied into the expected
 * record.
 */
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/eventlog/xmllog.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "testkit/eventlog_env.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::EventLogEnv;
using ktr::testkit::eventlog_decode_utf16le;
using ktr::testkit::eventlog_host_name;
using ktr::testkit::eventlog_text_records;
using ktr::testkit::file_exists;
using ktr::testkit::read_file;
using ktr::testkit::write_file;

using Record = std::vector<std::string>;

// The header as the file holds it: byte-order mark, then five lines.
std::string header_bytes() {
  // Each dashed line is '#' plus 31 dashes. With line ends the text counts 34 + 28 + 28 + 37 = 127
  // characters; the byte-order mark makes 128 units, or 256 bytes. Changing any line here breaks
  // that sum, and with it the fixed offsets 256 and 128 used below.
  const std::string dashes(31, '-');
  const std::string text = "#" + dashes + "\r\n# Do not remove this block\r\n# This data file is parsed\r\n#" +
                           dashes + " \r\n\r\n";
  std::string bytes = "\xFF\xFE";
  // Widening by a zero high byte works because the text is plain ASCII. The string is built from a
  // braced list since a literal would end at the zero.
  for (char c : text) bytes += std::string{c, '\0'};
  return bytes;
}

// A decoding failure is recorded but does not stop the test, so the caller goes on with whatever
// text was produced.
std::string decoded(const std::string& path) {
  std::string text;
  EXPECT_TRUE(eventlog_decode_utf16le(read_file(path), &text)) << path;
  return text;
}

// Checks the header on the way, so a test that reads its records through this also proves that the
// file begins with one. It can't be used on a file that started without a header.
std::vector<Record> records_of(const std::string& path) {
  const std::string bytes = read_file(path);
  EXPECT_EQ(bytes.substr(0, 256), header_bytes()) << path;
  return eventlog_text_records(decoded(path));
}

// The time line holds a ctime text of a moment between from and to.
bool time_between(const std::string& line, time_t from, time_t to) {
  // ctime has a resolution of one second, so every second of the range is tried, both ends
  // included. The first 24 characters leave out the line feed that ctime adds.
  for (time_t t = from; t <= to; ++t) {
    if (line == "Date and Time: " + std::string(std::ctime(&t)).substr(0, 24)) return true;
  }
  return false;
}

// The lines of a record whose time is checked apart.
Record expected_record(const std::string& id, const std::string& source, const std::string& category,
                       const std::string& type, const std::string& description,
                       const std::vector<std::string>& dump = {}) {
  // A record has nine fixed lines: type is at index 3, time at 4, description at 7, and dump lines
  // start at 9. The tests index records by these positions, so a change in the order here has to
  // be carried into them.
  Record r = {"EventID: " + id, "Source: " + source, "Category: " + category, type, "<time>",
              "Computer: " + eventlog_host_name(64), "Description:", description, "Data: Bytes in Hex"};
  for (const auto& line : dump) r.push_back(line);
  return r;
}

// The line count is asserted first because index 4 is read right after. Once the time has passed
// its own check it replaces the placeholder, and the whole record can be compared at once.
void expect_record(const Record& got, Record want, time_t from, time_t to) {
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(time_between(got[4], from, to)) << got[4];
  want[4] = got[4];
  EXPECT_EQ(got, want);
}

class TextLog : public ::testing::Test {
 protected:
  // The defaults give a record without data and a limit of 1 MiB, far above what the small records
  // here reach. Rotation therefore happens only where a test passes a limit close to the file's
  // size.
  s32 append(const std::string& path, u16 type, u16 category, u32 id, const char* source, const char* description,
             const u8* data = nullptr, u32 size = 0, u32 maxSize = 0x100000) {
    return AppendToUNITXTLog(path.c_str(), type, category, id, source, description, data, size, maxSize);
  }
  EventLogEnv env_;
};

TEST_F(TextLog, HeaderIsExactly256Bytes) {
  EXPECT_EQ(sizeof uniTXTFileHdr, 256u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(uniTXTFileHdr), 256), header_bytes());
}

TEST_F(TextLog, FirstRecordOfANewLog) {
  const std::string path = env_.scratch("new.log");
  // The clock is read before and after the append, so a second that ticks over in between can't
  // fail the test.
  const time_t from = std::time(nullptr);
  ASSERT_EQ(append(path, 1, 2, 42, "S", "D"), 0);
  const time_t to = std::time(nullptr);
  const std::string text = decoded(path);
  // Nothing but the header, the record and its empty line.
  const auto records = records_of(path);
  ASSERT_EQ(records.size(), 1u);
  expect_record(records[0], expected_record("42", "S", "Instrumentation Service", "Type: Error", "D"), from, to);
  std::string record;
  for (const auto& line : records[0]) record += line + "\r\n";
  // The 256 header bytes are 128 units, so the record begins at character 128 of the decoded text.
  // Comparing to the end shows that exactly one empty line follows the record.
  EXPECT_EQ(text.substr(128), record + "\r\n");
}

TEST_F(TextLog, EveryTypeAndTheLabels) {
  const std::string path = env_.scratch("types.log");
  struct Case {
    u16 type;
    const char* label;
  } cases[] = {{0, "Type: None"},          {1, "Type: Error"},         {2, "Type: Warning"},
               {4, "Type: Information"},   {8, "Type: Audit Success"}, {16, "Type: Audit Failure"}};
  // All six appends go to one file, so record i belongs to case i and the loop below can pair them
  // by index.
  for (const auto& c : cases) ASSERT_EQ(append(path, c.type, 6, 0x80000000u, "S", "D"), 0) << c.type;
  const auto records = records_of(path);
  ASSERT_EQ(records.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(records[i][3], cases[i].label);
    EXPECT_EQ(records[i][0], "EventID: -2147483648") << "IDs from 0x80000000 up read as negative";
    EXPECT_EQ(records[i][2], "Category: Software Version Management");
  }
}

TEST_F(TextLog, DataDumpLines) {
  const std::string path = env_.scratch("dump.log");
  u8 data[20];
  // The values 0x3C to 0x4F all print as characters. Twenty bytes fill one line of 16 and leave 4,
  // so the second line shows offset 0x10 and blanks that keep its character column in place.
  for (u8 i = 0; i < 20; ++i) data[i] = static_cast<u8>(0x3C + i);
  const time_t from = std::time(nullptr);
  ASSERT_EQ(append(path, 4, 1, 1, "S", "D", data, 20), 0);
  const auto records = records_of(path);
  ASSERT_EQ(records.size(), 1u);
  const std::vector<std::string> dump = {
      "0x00000000: 3C 3D 3E 3F:40 41 42 43:44 45 46 47:48 49 4A 4B   <=>?@ABCDEFGHIJK ",
      "0x00000010: 4C 4D 4E 4F                                       LMNO             ",
  };
  expect_record(records[0], expected_record("1", "S", "Data Engine", "Type: Information", "D", dump), from,
                std::time(nullptr));
  for (const auto& line : dump) EXPECT_EQ(line.size(), 79u);

  // 32768 bytes is the largest size accepted; one more is refused in BadInputWritesNothing. At 16
  // bytes a line it gives 32768 / 16 = 2048 dump lines after the nine fixed ones.
  std::vector<u8> big(32768, 0x41);
  ASSERT_EQ(append(path, 4, 1, 2, "S", "D", big.data(), 32768, 0x400000), 0);
  const auto all = records_of(path);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].size(), 9u + 2048u);
}

TEST_F(TextLog, ExistingFileGetsNoHeader) {
  const std::string path = env_.scratch("existing.log");
  // 300 bytes is more than a header's 256, and the content has no header. The append must neither
  // add one nor drop the foreign bytes, so the UTF-16 record starts exactly at byte 300.
  const std::string before(300, 'a');
  ASSERT_TRUE(write_file(path, before));
  ASSERT_EQ(append(path, 4, 1, 1, "S", "D"), 0);
  const std::string after = read_file(path);
  EXPECT_EQ(after.substr(0, 300), before);
  std::string text;
  ASSERT_TRUE(eventlog_decode_utf16le(after.substr(300), &text));
  EXPECT_EQ(text.substr(0, 11), "EventID: 1\r");
}

TEST_F(TextLog, RecordCutShortIsCutOffBeforeTheNextOne) {
  // What a writer killed in the middle of its write leaves behind.
  const std::string path = env_.scratch("cut.log");
  auto units = [](const std::string& ascii) {
    std::string bytes;
    for (char c : ascii) bytes += std::string{c, '\0'};
    return bytes;
  };
  ASSERT_EQ(append(path, 4, 1, 1, "S", "kept"), 0);
  const std::string whole = read_file(path);
  // A record counts as complete only when its empty line is there in full. Whatever follows the
  // last complete one, or follows the header if there is none, has to go. "EventID: 5", a line end
  // and "So" make 14 units or 28 bytes, so cutting at 27 leaves an odd byte that would shift every
  // later unit if it stayed.
  struct Case {
    std::string content;
    std::string kept;  // what stays in front of the next record
    size_t records;    // after the next append, its own included
  } cases[] = {
      {whole + units("EventID: 5\r\nSource: S"), whole, 2},
      {whole + units("EventID: 5\r\nSource: S\r"), whole, 2},
      {whole + units("EventID: 5\r\n"), whole, 2},
      {whole + units("EventID: 5\r\nSo").substr(0, 27), whole, 2},  // half a unit
      {whole + units("EventID: 5\r\n\r"), whole, 2},
      {whole, whole, 2},
      {header_bytes() + units("EventID: 5"), header_bytes(), 1},  // the first record cut
      {header_bytes().substr(0, 100), "", 1},                      // a header cut short: begun again
      {"", "", 1},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_file(path, c.content));
    ASSERT_EQ(append(path, 4, 1, 2, "S", "next"), 0);
    const std::string after = read_file(path);
    // The kept prefix, the record count and the nine lines of each record are needed together: a
    // leftover fragment would pass the prefix check but add a record or extra lines.
    EXPECT_EQ(after.compare(0, c.kept.size(), c.kept), 0) << c.content.size();
    const auto records = records_of(path);
    ASSERT_EQ(records.size(), c.records) << c.content.size();
    for (const auto& record : records) EXPECT_EQ(record.size(), 9u) << c.content.size();
    EXPECT_EQ(records.back()[7], "next");
  }
}

TEST_F(TextLog, BadInputWritesNothing) {
  const std::string path = env_.scratch("bad.log");
  const std::string u1023(1023, 's'), u1024(1024, 's');
  const u8 data[4] = {1, 2, 3, 4};
  // Each row changes one argument of a good call, so the status belongs to that argument. A null
  // description gives 271 while an empty one gives 2, and text that is too long gives 16 while
  // broken UTF-8 gives 257. The rows share a path that must still not exist after each call.
  struct Case {
    u16 type;
    u16 category;
    const char* source;
    const char* description;
    const u8* data;
    u32 size;
    s32 status;
  } cases[] = {
      {3, 1, "S", "D", nullptr, 0, 2},   // unknown type
      {32, 1, "S", "D", nullptr, 0, 2},
      {4, 7, "S", "D", nullptr, 0, -1},  // unknown category
      {4, 0, "S", "D", nullptr, 0, -1},
      {4, 1, nullptr, "D", nullptr, 0, 2},
      {4, 1, "", "D", nullptr, 0, 2},
      {4, 1, "S", "", nullptr, 0, 2},
      {4, 1, "S", nullptr, nullptr, 0, 271},
      {4, 1, u1024.c_str(), "D", nullptr, 0, 16},
      {4, 1, "S", u1024.c_str(), nullptr, 0, 16},
      {4, 1, "S", "D", nullptr, 1, 2},
      {4, 1, "S", "D", data, 32769, 2},
      {4, 1, "S\xC3", "D", nullptr, 0, 257},  // cut UTF-8 sequence
      {4, 1, "S", "\xFF", nullptr, 0, 257},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(append(path, c.type, c.category, 1, c.source, c.description, c.data, c.size), c.status)
        << c.type << "/" << c.category << "/" << (c.source ? c.source : "(null)");
    EXPECT_FALSE(file_exists(path));
  }
  // The library is called directly here because the helper takes a std::string and can't pass a
  // null path.
  EXPECT_EQ(AppendToUNITXTLog(nullptr, 4, 1, 1, "S", "D", nullptr, 0, 0x100000), 2);
  EXPECT_EQ(append(path, 4, 1, 1, u1023.c_str(), u1023.c_str()), 0) << "1023 units fit";
  const auto records = records_of(path);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][1], "Source: " + u1023);
}

TEST_F(TextLog, NonAsciiTextIsWrittenAsUtf16) {
  const std::string path = env_.scratch("utf16.log");
  ASSERT_EQ(append(path, 4, 1, 1, "caf\xC3\xA9", "\xF0\x9F\x98\x80"), 0);
  const std::string bytes = read_file(path);
  // Lengths are given because the bytes contain zeros. U+00E9 is the single unit 00E9, stored as
  // E9 00. U+1F600 lies beyond 16 bits and splits into D83D and DE00, stored as 3D D8 00 DE.
  EXPECT_NE(bytes.find(std::string("c\0a\0f\0\xE9\0", 8)), std::string::npos);
  EXPECT_NE(bytes.find(std::string("\x3D\xD8\x00\xDE", 4)), std::string::npos) << "a surrogate pair";
}

TEST_F(TextLog, RotationStartsTheNewLogWithTheBackupRecord) {
  const std::string path = env_.scratch("rot.log");
  // The backup's name is the log's name with the last character turned into an underscore.
  const std::string backup = env_.scratch("rot.lo_");
  ASSERT_EQ(append(path, 4, 1, 1, "S", "old"), 0);
  const std::string old = read_file(path);
  // The next record's estimate is at least 2 kB.
  ASSERT_EQ(append(path, 2, 3, 9, "S", "new", nullptr, 0, static_cast<u32>(old.size()) + 2000), 0);
  EXPECT_EQ(read_file(backup), old);
  const auto records = records_of(path);
  ASSERT_EQ(records.size(), 2u);
  // The backup record comes first and has its own ID, category and type: 1, Data Engine and
  // Information, not the 9, 3 and 2 of the append that caused the rotation.
  EXPECT_EQ(records[0][0], "EventID: 1");
  EXPECT_EQ(records[0][2], "Category: Data Engine");
  EXPECT_EQ(records[0][3], "Type: Information");
  EXPECT_EQ(records[0][7], "Log backup created");
  EXPECT_EQ(records[1][0], "EventID: 9");
  EXPECT_EQ(records[1][7], "new");
  // Below the estimate nothing rotates.
  const std::string now = read_file(path);
  // The same kind of record with 2400 bytes of room stays in the file, while 2000 made it rotate.
  // The two limits fence in the size estimate, so raising the estimate by a few hundred bytes can
  // fail here.
  ASSERT_EQ(append(path, 2, 3, 10, "S", "more", nullptr, 0, static_cast<u32>(now.size()) + 2400), 0);
  EXPECT_EQ(records_of(path).size(), 3u);
}

TEST_F(TextLog, ClearsLeaveOneRecord) {
  const std::string path = env_.scratch("clear.log");
  ASSERT_EQ(append(path, 1, 1, 5, "S", "old"), 0);
  // A mode set by hand shows whether the clear carries the old file's permissions over to the new
  // one.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  ASSERT_EQ(ClearUNITXTLog(path.c_str(), 3, "IMRA"), 0);
  auto records = records_of(path);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][0], "EventID: 0");
  EXPECT_EQ(records[0][1], "Source: IMRA");
  EXPECT_EQ(records[0][2], "Category: Storage Service");
  EXPECT_EQ(records[0][3], "Type: Information");
  EXPECT_EQ(records[0][7], "Log was cleared");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // This runs on the log just cleared, so a single record also shows that the earlier clear record
  // was removed.
  ASSERT_EQ(ClearUNITXTLogEnh(path.c_str(), 2, "IMRA"), 0);
  records = records_of(path);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][7],
            "Severity: Informational, Category: Audit, MessageID: LOG326, Message: The Alert Log was cleared.");
  const std::string missing = env_.scratch("missing.log");
  EXPECT_EQ(ClearUNITXTLog(missing.c_str(), 1, "S"), -1);
  EXPECT_FALSE(file_exists(missing));
  EXPECT_EQ(ClearUNITXTLog(path.c_str(), 9, "S"), -1) << "unknown category after the delete";
  EXPECT_FALSE(file_exists(path));
}

TEST_F(TextLog, MemoryFailuresWriteWholeRecordsOrNone) {
  const std::string path = env_.scratch("oom.log");
  ASSERT_EQ(append(path, 4, 1, 1, "S", "seed"), 0);
  size_t count = 1;
  const u8 data[] = {1, 2, 3};
  // The first callback does one append and the second checks the file. Only an append that reports
  // success raises the count, so a record written despite an error, or lost despite success, shows
  // up as a mismatch.
  ktr::test::sweep_allocation_failures(
      [&] {
        s32 status = append(path, 1, 2, 3, "S", "D", data, 3);
        if (status == 0) ++count;
        EXPECT_TRUE(status == 0 || status == 272 || status == -1) << status;
      },
      [&](u32 k) {
        const auto records = records_of(path);
        EXPECT_EQ(records.size(), count) << k;
        // Three data bytes need one dump line, so a swept record has ten lines and the seed has
        // nine.
        for (const auto& r : records) EXPECT_EQ(r.size(), r[7] == "D" ? 10u : 9u) << k;
      });
  EXPECT_EQ(records_of(path).size(), count);
}

// The record pieces, each written to a stream of its own.
class TextLogPieces : public TextLog {
 protected:
  void SetUp() override { stream_ = std::tmpfile(); }
  void TearDown() override { std::fclose(stream_); }
  // Flushing comes first so that buffered units are in the file before it is read. The seek to the
  // end afterwards lets the next piece be appended; switching a stream from reading to writing
  // also needs such a positioning call.
  std::string written() {
    std::fflush(stream_);
    std::rewind(stream_);
    std::string bytes;
    char chunk[1024];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stream_)) > 0) bytes.append(chunk, n);
    std::fseek(stream_, 0, SEEK_END);
    return bytes;
  }
  static std::string units(const std::string& ascii) {
    std::string bytes;
    for (char c : ascii) bytes += std::string{c, '\0'};
    return bytes;
  }
  FILE* stream_ = nullptr;
};

TEST_F(TextLogPieces, EachPieceAsUnits) {
  EXPECT_EQ(UniAppendHdr(stream_), 0);
  EXPECT_EQ(written(), header_bytes());
  EXPECT_EQ(UniAppendHdr(stream_), 0) << "a file of 256 bytes gets none";
  EXPECT_EQ(written().size(), 256u);
  // A fresh stream keeps the header out of the comparison below. It must be stored in stream_,
  // which the teardown closes.
  std::fclose(stream_);
  stream_ = std::tmpfile();

  EXPECT_EQ(UniAppendTab(stream_, 2), 0);
  EXPECT_EQ(UniAppendWhiteSpace(stream_, 3), 0);
  EXPECT_EQ(UniAppendCRLF(stream_, 2), 0);
  EXPECT_EQ(UniAppendUStr(stream_, uniSource_en_US), 0);
  // The value is printed as a signed number although it is passed unsigned, so 4294967295 reads
  // "-1", in line with the negative event IDs above.
  EXPECT_EQ(UniAppendUnSigned32Int(stream_, 4294967295u), 0);
  EXPECT_EQ(UniAppendUnSigned32Int(stream_, 42), 0);
  const time_t t = 86400 * 365;
  EXPECT_EQ(UniAppendDateTime(stream_, &t), 0);
  EXPECT_EQ(UniAppendHostName(stream_), 0);
  const u8 data[] = {0x41, 0x00};
  EXPECT_EQ(UniAppendBufferDump(stream_, nullptr, data, 2), 0);
  // Offset and bytes, the characters from column 62, CR LF at column 79.
  std::string dump = "0x00000000: 41 00";
  dump.resize(62, ' ');
  dump += "A.";
  dump.resize(79, ' ');
  EXPECT_EQ(written(), units("\t\t   \r\n\r\nSource:-1" "42" + std::string(std::ctime(&t)).substr(0, 24) +
                            eventlog_host_name(64) + dump + "\r\n"));
}

TEST_F(TextLogPieces, RefusedPieces) {
  EXPECT_EQ(UniAppendTab(stream_, 0), 2);
  EXPECT_EQ(UniAppendWhiteSpace(stream_, 0), 2);
  EXPECT_EQ(UniAppendCRLF(stream_, 0), 2);
  EXPECT_EQ(UniAppendUStr(stream_, nullptr), 2);
  EXPECT_EQ(UniAppendDateTime(stream_, nullptr), -1);
  EXPECT_EQ(UniAppendTab(nullptr, 1), 2);
  EXPECT_EQ(UniAppendHdr(nullptr), 2);
  EXPECT_EQ(written(), "");
  // A stream that cannot take the bytes.
  FILE* readOnly = std::fopen("/dev/null", "r");
  // The stream is open for reading only, so every write on it fails and the pieces must report 19.
  ASSERT_NE(readOnly, nullptr);
  EXPECT_EQ(UniAppendUStr(readOnly, uniTab), 19);
  EXPECT_EQ(UniAppendCRLF(readOnly, 1), 19);
  std::fclose(readOnly);
}

TEST_F(TextLog, ExportedTexts) {
  struct Case {
    const ustring* units;
    std::string text;
  } cases[] = {
      {uniEventID_en_US, "EventID:"},          {uniSource_en_US, "Source:"},
      {uniCategory_en_US, "Category:"},        {uniDateTime_en_US, "Date and Time:"},
      {uniComputer_en_US, "Computer:"},        {uniDesc_en_US, "Description:"},
      {uniData_en_US, "Data: Bytes in Hex"},   {uniCR, "\r"},
      {uniLF, "\n"},                           {uniTab, "\t"},
      {uniWhiteSpace, " "},                    {uniLogCleared_en_US, "Log was cleared"},
      {uniLogBackupCreated_en_US, "Log backup created"},
  };
  for (const auto& c : cases) {
    std::string got;
    // The texts are arrays of units ended by a zero unit. Narrowing each to a char loses nothing
    // here, since the expected texts are ASCII.
    for (const ustring* u = c.units; *u != 0; ++u) got.push_back(static_cast<char>(*u));
    EXPECT_EQ(got, c.text);
  }
  EXPECT_STREQ(utf8WhiteSpace, " ");
  EXPECT_STREQ(utf8LogCleared_en_US, "Log was cleared");
  EXPECT_STREQ(utf8LogBackupCreated_en_US, "Log backup created");
}

}  // namespace
