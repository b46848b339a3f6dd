/*
 * Tests the XML event log by appending entries and comparing the resulting file byte for byte with
 * text built here. The document is a header, a begin tag, entries and a closing tag; an append
 * writes its entry over the closing tag and puts the tag back behind it. From that follow the
 * cases for cut, foreign, short and full files. Paths handed out by the fixture's log() are parsed
 * again in the teardown, so a test that uses them also checks that the document is well formed.
 */
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/eventlog/xmllog.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "testkit/eventlog_env.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::EventLogEnv;
using ktr::testkit::eventlog_host_name;
using ktr::testkit::eventlog_xml_entries;
using ktr::testkit::eventlog_xml_values;
using ktr::testkit::eventlog_xml_well_formed;
using ktr::testkit::file_exists;
using ktr::testkit::read_file;
using ktr::testkit::write_file;

// The frame of a document: 38 bytes of header and 10 of begin tag, then the entries, then an
// 11-byte closing tag. Several tests below depend on these lengths.
const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const std::string kBegin = "<EventLog>";
const std::string kEnd = "</EventLog>";
// Written as it appears in the file, with the ampersand escaped; the exported logClearHintURL
// carries it plain, and the escaping happens when the entry is written.
const std::string kClearLink =
    "help/qim/en/msgguide/wwhelp/wwhimpl/common/html/wwhelp.htm?context=Messages_Guide&amp;topic=0000";
const std::string kBackupLink =
    "help/qim/en/msgguide/wwhelp/wwhimpl/common/html/wwhelp.htm?context=Messages_Guide&amp;topic=0001";

std::string element(const std::string& name, const std::string& value) {
  return "<" + name + ">" + value + "</" + name + ">";
}

// The ctime text of t without its line feed.
std::string ctime_text(time_t t) {
  // ctime gives 25 characters, 24 of text and a line feed, in a static buffer; the string is a
  // copy that later calls cannot change.
  std::string text = std::ctime(&t);
  return text.substr(0, 24);
}

// An entry as it must read, once its time stamp is known. Values are given
// as they appear in the file (escaped).
struct Expected {
  unsigned type;
  unsigned id;
  std::string enhancedId;  // "-" for no element
  std::string link, userInfo, source, category, description, data;
};

std::string expected_entry(time_t t, const Expected& e) {
  std::string entry = "<LogEntry>" + element("TimeStamp", std::to_string(static_cast<long long>(t))) +
                      element("DateTime", ctime_text(t)) + element("ComputerName", eventlog_host_name()) +
                      element("Type", std::to_string(e.type)) + element("ID", std::to_string(e.id));
  // Without an id the whole EnhMsgID element is left out, while the other values, when empty,
  // still give an element with nothing in it.
  if (e.enhancedId != "-") entry += element("EnhMsgID", e.enhancedId);
  entry += element("Link", e.link) + element("UserInfo", e.userInfo) + element("Source", e.source) +
           element("Category", e.category) + element("Description", e.description) + element("Data", e.data) +
           "</LogEntry>";
  return entry;
}

// The entry's own stamp is fed back into expected_entry, so the comparison does not depend on the
// clock. An entry without a stamp gives 0, which avoids reading from an empty vector.
time_t time_stamp_of(const std::string& entry) {
  auto values = eventlog_xml_values(entry, "TimeStamp");
  return values.empty() ? 0 : static_cast<time_t>(std::atoll(values[0].c_str()));
}

// log() registers a path and TearDown parses the file if it still exists. A test that leaves a
// broken file behind takes its path from env_.scratch instead, or removes the file before it ends.
class XmlLog : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const auto& path : produced_) {
      std::string why;
      if (!file_exists(path)) continue;
      EXPECT_TRUE(eventlog_xml_well_formed(path, &why)) << path << ": " << why;
    }
  }
  // A log path in the scratch folder; the teardown parses it.
  std::string log(const std::string& name) {
    produced_.push_back(env_.scratch(name));
    return produced_.back();
  }
  // The default limit of 0x100000 bytes is far above the small logs written here, so a test that
  // wants a rotation passes a lower maxSize.
  s32 append(const std::string& path, u16 type, u16 category, u32 id, const char* user, const char* source,
             const char* description, const char* link = nullptr, const u8* data = nullptr, u32 size = 0,
             u32 maxSize = 0x100000) {
    return AppendToXMLLog(path.c_str(), type, category, id, user, source, description, link, data, size, maxSize);
  }

  EventLogEnv env_;
  std::vector<std::string> produced_;
};

TEST_F(XmlLog, NewDocumentHoldsTheFrameAndOneEntry) {
  const std::string path = log("new.xml");
  // The clock is read on both sides of the append, since the stamp can be bounded but not
  // predicted.
  const time_t from = std::time(nullptr);
  ASSERT_EQ(append(path, 1, 3, 7, nullptr, "S", "D"), 0);
  const time_t to = std::time(nullptr);
  const std::string file = read_file(path);
  // Guards the subtraction below: sizes are unsigned, so a file shorter than the 59 bytes of frame
  // would wrap to a huge length.
  ASSERT_GT(file.size(), kHeader.size() + kBegin.size() + kEnd.size());
  const std::string entry = file.substr(kHeader.size() + kBegin.size(),
                                        file.size() - kHeader.size() - kBegin.size() - kEnd.size());
  EXPECT_EQ(file, kHeader + kBegin + entry + kEnd);
  const time_t t = time_stamp_of(entry);
  EXPECT_GE(t, from);
  EXPECT_LE(t, to);
  // Category 3 is written as its name, the null user as an empty UserInfo, and a description
  // without a message id gives no EnhMsgID.
  EXPECT_EQ(entry, expected_entry(t, {1, 7, "-", "", "", "S", "Storage Service", "D", ""}));
}

TEST_F(XmlLog, SecondAppendGrowsByExactlyTheEntry) {
  const std::string path = log("second.xml");
  ASSERT_EQ(append(path, 4, 1, 1, "U", "S", "first"), 0);
  const std::string before = read_file(path);
  ASSERT_EQ(append(path, 2, 2, 0xFFFFFFFFu, "U2", "S2", "second", "l", nullptr, 0), 0);
  const std::string after = read_file(path);
  const auto entries = eventlog_xml_entries(after);
  ASSERT_EQ(entries.size(), 2u);
  // The new entry starts where the closing tag stood and the tag is written again behind it, so
  // the file grows by the entry alone.
  EXPECT_EQ(after.size(), before.size() + entries[1].size());
  EXPECT_EQ(after, before.substr(0, before.size() - kEnd.size()) + entries[1] + kEnd);
  EXPECT_EQ(entries[1], expected_entry(time_stamp_of(entries[1]),
                                       {2, 4294967295u, "-", "l", "U2", "S2", "Instrumentation Service", "second", ""}));
}

TEST_F(XmlLog, EntryGoesAtTheClosingTagBeforeTrailingBytes) {
  // A line feed behind the tag, and more than one read window of blanks: the
  // search goes on, and the bytes the entry does not cover are gone.
  const std::string trailers[] = {"\n", std::string(10000, ' ')};
  int n = 0;
  for (const auto& trailer : trailers) {
    const std::string path = log("trailing" + std::to_string(n++) + ".xml");
    ASSERT_TRUE(write_file(path, kHeader + kBegin + kEnd + trailer));
    ASSERT_EQ(append(path, 4, 1, 1, nullptr, "S", "D"), 0);
    const std::string file = read_file(path);
    const auto entries = eventlog_xml_entries(file);
    ASSERT_EQ(entries.size(), 1u);
    // With 10000 blanks the new document is shorter than the old file, so the file has to be
    // shortened and not just overwritten.
    EXPECT_EQ(file, kHeader + kBegin + entries[0] + kEnd) << trailer.size();
  }
}

TEST_F(XmlLog, NoClosingTagIsRefusedAndLeftAlone) {
  const std::string path = env_.scratch("broken.xml");
  // 48 bytes of frame and 52 of x. At 100 bytes the file is too long to be started again like the
  // 37-byte one in ShortFileIsStartedAgain, and the x after the begin tag is no cut entry, so the
  // append refuses with 257.
  const std::string content = kHeader + kBegin + std::string(100 - kHeader.size() - kBegin.size(), 'x');
  ASSERT_EQ(content.size(), 100u);
  ASSERT_TRUE(write_file(path, content));
  EXPECT_EQ(append(path, 4, 1, 1, nullptr, "S", "D"), 257);
  EXPECT_EQ(read_file(path), content);
  // A tag inside the header's bytes is not the document's end.
  const std::string early = "</EventLog>" + std::string(60, 'y');
  ASSERT_TRUE(write_file(path, early));
  EXPECT_EQ(append(path, 4, 1, 1, nullptr, "S", "D"), 257);
  EXPECT_EQ(read_file(path), early);
}

TEST_F(XmlLog, AppendCutShortIsReplacedByTheNextOne) {
  // What a writer killed in the middle of its write leaves: a prefix of its
  // bytes over the closing tag, or over the start of a new document.
  const std::string path = log("cut.xml");
  ASSERT_EQ(append(path, 4, 1, 1, nullptr, "S", "kept"), 0);
  const std::string whole = read_file(path);
  const std::string body = whole.substr(0, whole.size() - kEnd.size());
  const std::string frame = kHeader + kBegin;
  // body holds one kept entry, so the next append makes 2; a bare or cut frame gives 1. In the
  // second case the first 3 of the closing tag's 11 bytes are overwritten, which leaves the length
  // unchanged. The last case is 44 bytes: the 38-byte header and the first 6 bytes of the begin
  // tag.
  struct Case {
    std::string content;
    size_t entries;  // after the next append, its own included
  } cases[] = {
      {body + "<LogEntry><TimeStamp>17", 2},
      {body + "<Lo" + kEnd.substr(3), 2},  // the old tag partly overwritten
      {body + "<", 2},
      {frame + "<LogEntry><Time", 1},
      {frame, 1},
      {frame.substr(0, 44), 1},  // the new document's frame itself cut
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_file(path, c.content));
    ASSERT_EQ(append(path, 2, 1, 2, nullptr, "S", "next"), 0) << c.content;
    const std::string file = read_file(path);
    const auto entries = eventlog_xml_entries(file);
    ASSERT_EQ(entries.size(), c.entries) << c.content;
    // The fragment must not survive as an entry of its own, so the last description has to be the
    // new one.
    EXPECT_EQ(eventlog_xml_values(entries.back(), "Description"), std::vector<std::string>{"next"});
    EXPECT_EQ(file.substr(file.size() - kEnd.size()), kEnd);
    std::string why;
    EXPECT_TRUE(eventlog_xml_well_formed(path, &why)) << c.content << ": " << why;
  }
  // Bytes no append of ours leaves are not taken for a cut entry.
  for (const std::string& foreign : {body + "junk", frame.substr(0, 30) + "<x>" + std::string(20, 'x')}) {
    ASSERT_TRUE(write_file(path, foreign));
    EXPECT_EQ(append(path, 2, 1, 2, nullptr, "S", "next"), 257) << foreign;
    EXPECT_EQ(read_file(path), foreign);
  }
  ::unlink(path.c_str());  // not a document: the teardown would refuse it
}

TEST_F(XmlLog, ShortFileIsStartedAgain) {
  const std::string path = log("short.xml");
  // One byte less than the header, so the file cannot hold a document and the append writes a new
  // one in its place.
  ASSERT_TRUE(write_file(path, std::string(37, 'z')));
  ASSERT_EQ(append(path, 4, 1, 1, nullptr, "S", "D"), 0);
  const std::string file = read_file(path);
  EXPECT_EQ(file.substr(0, kHeader.size() + kBegin.size()), kHeader + kBegin);
  EXPECT_EQ(eventlog_xml_entries(file).size(), 1u);
}

TEST_F(XmlLog, EveryTextIsEscapedOnce) {
  const std::string path = log("escape.xml");
  // The source and the description contain the closing tag itself; unescaped, the next append
  // could take it for the end of the document. Escaping once means that an ampersand already
  // turned into its entity is not escaped again.
  ASSERT_EQ(append(path, 4, 1, 1, "u<&>\"'", "s</EventLog>", "d & <b> </EventLog> \"q\" 'a'", "a&b"), 0);
  ASSERT_EQ(append(path, 4, 1, 2, nullptr, "S", "after"), 0) << "the next append still finds the end";
  const std::string file = read_file(path);
  const auto entries = eventlog_xml_entries(file);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], expected_entry(time_stamp_of(entries[0]),
                                       {4, 1, "-", "a&amp;b", "u&lt;&amp;&gt;&quot;&apos;", "s&lt;/EventLog&gt;",
                                        "Data Engine",
                                        "d &amp; &lt;b&gt; &lt;/EventLog&gt; &quot;q&quot; &apos;a&apos;", ""}));
}

TEST_F(XmlLog, ComputerNameIsEscapedAndKeptXmlText) {
  // The host name comes from the machine and not from the caller, so the character XML cannot
  // carry is replaced by a question mark. In a description such a character is refused with 2, as
  // BadInputWritesNothing shows.
  env_.machine().kernel().nodename = "db<1>&\x01";
  const std::string path = log("host.xml");
  ASSERT_EQ(append(path, 4, 1, 1, nullptr, "S", "D"), 0);
  EXPECT_EQ(eventlog_xml_values(read_file(path), "ComputerName"), std::vector<std::string>{"db&lt;1&gt;&amp;?"});
}

TEST_F(XmlLog, DataAsAHexList) {
  const std::string path = log("data.xml");
  const u8 data[] = {0x01, 0xFF};
  ASSERT_EQ(append(path, 4, 1, 1, nullptr, "S", "D", nullptr, data, 2), 0);
  EXPECT_EQ(eventlog_xml_values(read_file(path), "Data"), std::vector<std::string>{"0x01,0xFF"});
  std::vector<u8> big(32768, 0xAB);
  ASSERT_EQ(append(path, 4, 1, 1, nullptr, "S", "D", nullptr, big.data(), 32768, 0x400000), 0);
  auto values = eventlog_xml_values(read_file(path), "Data");
  ASSERT_EQ(values.size(), 2u);
  // Each byte takes 4 characters and a comma, with no comma after the last: 2 bytes give 9
  // characters and 32768, the largest size accepted, give 163839.
  EXPECT_EQ(values[1].size(), 32768u * 5 - 1);
}

TEST_F(XmlLog, EnhancedMessageIds) {
  // The id is the text between "MessageID: " and a later ", Message:". It may have up to 31
  // characters; at 32, or when the end is missing or comes first, the append still succeeds but
  // writes no EnhMsgID.
  struct Case {
    std::string description;
    std::string id;  // "-": no element
  } cases[] = {
      {"Severity: Informational, Category: Audit, MessageID: LOG326, Message: The Alert Log was cleared.", "LOG326"},
      {"MessageID: " + std::string(31, 'i') + ", Message: x", std::string(31, 'i')},
      {"MessageID: " + std::string(32, 'i') + ", Message: x", "-"},
      {", Message: before MessageID: X", "-"},
      {"MessageID: X without the end", "-"},
      {"MessageID: a<b, Message: c", "a&lt;b"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = log("enh" + std::to_string(n++) + ".xml");
    ASSERT_EQ(append(path, 4, 1, 1, nullptr, "S", c.description.c_str()), 0) << c.description;
    auto ids = eventlog_xml_values(read_file(path), "EnhMsgID");
    if (c.id == "-") {
      EXPECT_TRUE(ids.empty()) << c.description;
    } else {
      EXPECT_EQ(ids, std::vector<std::string>{c.id}) << c.description;
    }
  }
}

TEST_F(XmlLog, BadInputWritesNothing) {
  const std::string path = env_.scratch("bad.xml");
  // The strings come in pairs, at the limit and one past it: 511 bytes for user and source, 8191
  // for the description.
  const std::string u511(511, 'u'), u512(512, 'u'), d8191(8191, 'd'), d8192(8192, 'd');
  const u8 data[4] = {1, 2, 3, 4};
  struct Case {
    const char* user;
    const char* source;
    const char* description;
    const char* link;
    const u8* data;
    u32 size;
    u16 category;
    // Bad texts and sizes return 2. The result is -1 for data given with a size of 0 and for the
    // categories 0 and 7, which have no name; the opposite mismatch, a size of 4 without data,
    // returns 2.
    s32 status;
  } cases[] = {
      {nullptr, "S", nullptr, nullptr, nullptr, 0, 1, 2},
      {nullptr, "S", "", nullptr, nullptr, 0, 1, 2},
      {"", "S", "D", nullptr, nullptr, 0, 1, 2},
      {nullptr, "", "D", nullptr, nullptr, 0, 1, 2},
      {u512.c_str(), "S", "D", nullptr, nullptr, 0, 1, 2},
      {nullptr, u512.c_str(), "D", nullptr, nullptr, 0, 1, 2},
      {nullptr, "S", d8192.c_str(), nullptr, nullptr, 0, 1, 2},
      {nullptr, "S", "D", nullptr, nullptr, 4, 1, 2},
      {nullptr, "S", "D", nullptr, data, 32769, 1, 2},
      {nullptr, "S", "D", nullptr, data, 0, 1, -1},  // data with a size of 0
      {nullptr, "S", "D", nullptr, nullptr, 0, 0, -1},
      {nullptr, "S", "D", nullptr, nullptr, 0, 7, -1},
      {nullptr, "S\xC3", "D", nullptr, nullptr, 0, 1, 2},     // cut sequence
      {nullptr, "S", "D\xFF", nullptr, nullptr, 0, 1, 2},     // not UTF-8
      {nullptr, "S", "\xC0\xBC", nullptr, nullptr, 0, 1, 2},  // overlong "<"
      {nullptr, "S", "\xED\xA0\x80", nullptr, nullptr, 0, 1, 2},  // surrogate
      {nullptr, "S", "bell\x07", nullptr, nullptr, 0, 1, 2},   // XML cannot carry it
      {"\xFE", "S", "D", nullptr, nullptr, 0, 1, 2},
      {nullptr, "S", "D", "l\x80", nullptr, 0, 1, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppendToXMLLog(path.c_str(), 4, c.category, 1, c.user, c.source, c.description, c.link, c.data,
                             c.size, 0x100000),
              c.status)
        << (c.description ? c.description : "(null)") << " / " << (c.source ? c.source : "(null)");
    // No file may appear for refused input, so the checks have to come before the log is created.
    EXPECT_FALSE(file_exists(path));
  }
  // Called directly because append takes a std::string, which cannot be built from a null pointer.
  EXPECT_EQ(AppendToXMLLog(nullptr, 4, 1, 1, nullptr, "S", "D", nullptr, nullptr, 0, 0x100000), 2);
  // At the limits, and characters beyond ASCII, are fine.
  const std::string good = log("limits.xml");
  EXPECT_EQ(AppendToXMLLog(good.c_str(), 4, 1, 1, u511.c_str(), u511.c_str(), d8191.c_str(), nullptr, nullptr, 0,
                           0x100000),
            0);
  // Tab, line feed and carriage return are control characters that XML allows, so they pass where
  // \x07 did not.
  EXPECT_EQ(AppendToXMLLog(good.c_str(), 4, 1, 1, nullptr, "caf\xC3\xA9 \xF0\x9F\x98\x80", "tab\tline\r\n",
                           nullptr, nullptr, 0, 0x100000),
            0);
  EXPECT_EQ(eventlog_xml_values(read_file(good), "Source").back(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
}

TEST_F(XmlLog, ClearLeavesOneEntry) {
  const std::string path = log("clear.xml");
  ASSERT_EQ(append(path, 1, 1, 5, nullptr, "S", "old"), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(ClearXMLLogEnh(path.c_str(), 2, "Local System", "IMRA"), 0);
  std::string file = read_file(path);
  auto entries = eventlog_xml_entries(file);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(file, kHeader + kBegin + entries[0] + kEnd);
  // The clear records itself: the old entry is gone, and the one left has type 4, id 0, the
  // caller's category, user and source, and LOG326 in both the element and the description.
  EXPECT_EQ(entries[0],
            expected_entry(time_stamp_of(entries[0]),
                           {4, 0, "LOG326", kClearLink, "Local System", "IMRA", "Instrumentation Service",
                            "Severity: Informational, Category: Audit, MessageID: LOG326, Message: The Alert Log "
                            "was cleared.",
                            ""}));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the mode survives the clear";

  // The plain clear writes a text without a message id, so EnhMsgID is absent, and it accepts a
  // null user.
  ASSERT_EQ(ClearXMLLog(path.c_str(), 3, nullptr, "S"), 0);
  entries = eventlog_xml_entries(read_file(path));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], expected_entry(time_stamp_of(entries[0]),
                                       {4, 0, "-", kClearLink, "", "S", "Storage Service", "Log was cleared", ""}));
  const std::string missing = env_.scratch("missing.xml");
  // Unlike an append, a clear does not create a log that is missing.
  EXPECT_EQ(ClearXMLLog(missing.c_str(), 1, nullptr, "S"), -1);
  EXPECT_FALSE(file_exists(missing));
}

TEST_F(XmlLog, RotationStartsTheNewLogWithTheBackupEntry) {
  // The first entry of the new log records the backup. Its wording follows the description that
  // triggered the rotation: one with a message id gets the LOG327 text, a plain one the short text
  // without an id.
  struct Case {
    const char* description;
    std::string backupDescription;
    std::string backupId;
  } cases[] = {
      {"plain", "Log backup created", "-"},
      {"MessageID: ABC1, Message: enhanced",
       "Severity: Informational, Category: Audit, MessageID: LOG327, Message: An Alert Log backup was created.",
       "LOG327"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = log("rot" + std::to_string(n) + ".xml");
    const std::string backup = env_.scratch("rot" + std::to_string(n++) + ".xm_");
    // Registered as well, so the teardown parses the backup along with the new log.
    produced_.push_back(backup);
    ASSERT_EQ(append(path, 4, 1, 1, "U", "S", "old entry"), 0);
    const std::string old = read_file(path);
    // A limit the next entry reaches.
    ASSERT_EQ(append(path, 2, 3, 9, "U", "S", c.description, nullptr, nullptr, 0, static_cast<u32>(old.size()) + 10),
              0);
    EXPECT_EQ(read_file(backup), old);
    const auto entries = eventlog_xml_entries(read_file(path));
    ASSERT_EQ(entries.size(), 2u);
    // User and source come from the append that caused the rotation, while type 4, id 1 and
    // category 1 belong to the backup entry itself; the append passed 2, 9 and 3.
    EXPECT_EQ(entries[0], expected_entry(time_stamp_of(entries[0]), {4, 1, c.backupId, kBackupLink, "U", "S",
                                                                     "Data Engine", c.backupDescription, ""}));
    EXPECT_EQ(eventlog_xml_values(entries[1], "Description"), std::vector<std::string>{c.description});
  }
}

TEST_F(XmlLog, AppendsToALinkOnlyThroughItsOwnName) {
  const std::string target = env_.scratch("target.txt");
  const std::string link = env_.scratch("linked.xml");
  ASSERT_TRUE(write_file(target, "precious"));
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // A log path that is a symbolic link is refused with -1. The target has 8 bytes, so if the link
  // were followed the file would count as short and its content would be overwritten.
  EXPECT_EQ(append(link, 4, 1, 1, nullptr, "S", "D"), -1);
  EXPECT_EQ(read_file(target), "precious");
}

TEST_F(XmlLog, MemoryFailuresLeaveTheDocumentWhole) {
  const std::string path = log("oom.xml");
  ASSERT_EQ(append(path, 4, 1, 1, nullptr, "S", "seed"), 0);
  // The count the file should hold: the seed plus one for each append that returned 0. An append
  // that failed must therefore leave the document as it was.
  size_t entries = 1;
  const u8 data[] = {1, 2, 3};
  u32 calls = ktr::test::sweep_allocation_failures(
      [&] {
        s32 status = append(path, 1, 2, 3, "U&", "S<", "D>", "L\"", data, 3);
        if (status == 0) ++entries;
        EXPECT_TRUE(status == 0 || status == 272 || status == -1) << status;
      },
      [&](u32 k) {
        std::string why;
        EXPECT_TRUE(eventlog_xml_well_formed(path, &why)) << k << ": " << why;
        EXPECT_EQ(eventlog_xml_entries(read_file(path)).size(), entries) << k;
      });
  EXPECT_GT(calls, 0u);
  EXPECT_EQ(eventlog_xml_entries(read_file(path)).size(), entries);
}

}  // namespace

namespace {

TEST(XmlLogTexts, ExportedTexts) {
  EXPECT_EQ(xmlLogFileHdr, kHeader);
  // ShortFileIsStartedAgain and the 44-byte case of AppendCutShortIsReplacedByTheNextOne count on
  // this length.
  EXPECT_EQ(std::string(xmlLogFileHdr).size(), 38u);
  EXPECT_EQ(xmlLogBeginTag, kBegin);
  EXPECT_EQ(xmlLogEndTag, kEnd);
  EXPECT_STREQ(utf8LogBackupCreated_enh_en_US,
               "Severity: Informational, Category: Audit, MessageID: LOG327, Message: An Alert Log backup was created.");
  EXPECT_STREQ(logClearHintURL,
               "help/qim/en/msgguide/wwhelp/wwhimpl/common/html/wwhelp.htm?context=Messages_Guide&topic=0000");
  EXPECT_STREQ(logBackupHintURL,
               "help/qim/en/msgguide/wwhelp/wwhimpl/common/html/wwhelp.htm?context=Messages_Guide&topic=0001");
}

}  // namespace
