// log show|append|clear: events written through the library and read back
// from both logs, newest first.
#include <gtest/gtest.h>

#include "tools/tool_run.h"

namespace {

using ktr::testkit::json_value;
using ktr::testkit::SimServerRun;
using ktr::testkit::write_file;

// Each test starts from a new server folder whose logs already hold two events, the fan warning
// first and the disk error second. The totals and orders expected below count these two.
struct Tool_log : ::testing::Test {
  void SetUp() override {
    // This event names neither source nor category, so the tests can see the defaults, ktrbasctl
    // and Instrumentation Service. The second event sets both, and its description carries angle
    // brackets, an ampersand and quotes, which must survive the XML log's escaping.
    ASSERT_EQ(server.run({"log", "append", "--type", "warning", "--id", "1203", "Fan 2 speed low"}).exit, 0);
    auto second = server.run({"log", "append", "--type=error", "--category", "3", "--source", "Storage", "--id",
                              "0x80000001", "Disk <0:1> failed & \"removed\""});
    ASSERT_EQ(second.exit, 0) << second.err;
    EXPECT_EQ(second.out, "Event logged\n");
  }
  SimServerRun server;
};

TEST_F(Tool_log, XmlLogNewestFirst) {
  auto show = server.run({"--json", "log", "show"});
  ASSERT_EQ(show.exit, 0) << show.err;
  EXPECT_EQ(json_value(show.out, "d['log']"), "xml");
  EXPECT_EQ(json_value(show.out, "d['total']"), "2");
  // Newest first puts the disk error at index 0. The backslashes in the expected text come from
  // json_value, which prints the list as JSON; the description itself holds plain quotes.
  EXPECT_EQ(json_value(show.out, "[e['description'] for e in d['events']]"),
            "[\"Disk <0:1> failed & \\\"removed\\\"\", \"Fan 2 speed low\"]");
  EXPECT_EQ(json_value(show.out, "[e['type_name'] for e in d['events']]"), "[\"Error\", \"Warning\"]");
  // 0x80000001 does not fit a signed 32-bit integer, and the XML log gives it as the unsigned
  // value 2147483649.
  EXPECT_EQ(json_value(show.out, "d['events'][0]['id']"), "2147483649");
  EXPECT_EQ(json_value(show.out, "d['events'][0]['category']"), "Storage Service");
  EXPECT_EQ(json_value(show.out, "d['events'][0]['source']"), "Storage");
  EXPECT_EQ(json_value(show.out, "d['events'][1]['source']"), "ktrbasctl");
  EXPECT_EQ(json_value(show.out, "d['events'][1]['category']"), "Instrumentation Service");
  EXPECT_EQ(json_value(show.out, "d['events'][1]['time_stamp'].isdigit()"), "true");

  // The count limits the events printed, not the total in the heading, which still says 2.
  auto text = server.run({"log", "show", "--count", "1"});
  EXPECT_NE(text.out.find("ktsys32.xml: 2 events, newest first\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  Error  ID 2147483649  Storage Service  (Storage)\n    Disk <0:1> failed & \"removed\"\n"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("Fan 2"), std::string::npos) << "--count 1 shows the newest only";
}

TEST_F(Tool_log, TextLogHoldsTheSameEvents) {
  auto show = server.run({"--json", "log", "show", "--text"});
  ASSERT_EQ(show.exit, 0) << show.err;
  EXPECT_EQ(json_value(show.out, "d['log']"), "text");
  EXPECT_EQ(json_value(show.out, "[e['description'] for e in d['events']]"),
            "[\"Disk <0:1> failed & \\\"removed\\\"\", \"Fan 2 speed low\"]");
  EXPECT_EQ(json_value(show.out, "[e['type_name'] for e in d['events']]"), "[\"Error\", \"Warning\"]");
  // The same 32 bits read as signed: 2147483649 - 4294967296 = -2147483647. An ID below
  // 0x80000000, such as 1203, looks the same in both logs.
  EXPECT_EQ(json_value(show.out, "d['events'][0]['id']"), "-2147483647") << "the text log writes IDs signed";
  EXPECT_EQ(json_value(show.out, "d['events'][1]['id']"), "1203");
}

TEST_F(Tool_log, ClearLeavesOneEventThatTellsOfIt) {
  auto clear = server.run({"log", "clear"});
  ASSERT_EQ(clear.exit, 0) << clear.err;
  // Clear without a logs option empties both logs, and each then holds one event that records the
  // clearing.
  for (const char* format : {"--xml", "--text"}) {
    auto show = server.run({"--json", "log", "show", format});
    EXPECT_EQ(json_value(show.out, "[e['description'] for e in d['events']]"), "[\"Log was cleared\"]") << format;
  }
  // From here the logs differ. The text log is cleared again and holds just its new clearing
  // event, total 1. The XML log keeps its clearing event and gains "after", total 2.
  ASSERT_EQ(server.run({"log", "clear", "--logs", "text"}).exit, 0);
  ASSERT_EQ(server.run({"log", "append", "--logs", "xml", "after"}).exit, 0);
  EXPECT_EQ(json_value(server.run({"--json", "log", "show"}).out, "d['total']"), "2");
  EXPECT_EQ(json_value(server.run({"--json", "log", "show", "--text"}).out, "d['total']"), "1");
}

TEST_F(Tool_log, OtherFilesAndMissingFiles) {
  const std::string copy = server.file("copy.xml");
  // The first entry is complete, with type 4 shown as Information and its entity decoded. The
  // second ends inside its description with no closing tags, so it is dropped while the read still
  // succeeds.
  ASSERT_TRUE(write_file(copy,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><EventLog><LogEntry><Type>4</Type><ID>7</ID>"
                         "<Description>a &amp; b</Description></LogEntry><LogEntry><Type>2</Type>"
                         "<Description>cut sho"));
  auto show = server.run({"--json", "log", "show", "--file", copy});
  ASSERT_EQ(show.exit, 0) << show.err;
  EXPECT_EQ(json_value(show.out, "[(e['type_name'], e['description']) for e in d['events']]"),
            "[[\"Information\", \"a & b\"]]")
      << "an entry cut short at the end is no event";
  auto missing = server.run({"log", "show", "--file", server.file("none.xml")});
  // A file named by the user must exist, and its absence exits with 5. The server's own log may be
  // absent, which counts as zero events and exits with 0.
  EXPECT_EQ(missing.exit, 5);
  EXPECT_NE(missing.err.find("none.xml: No such file or directory"), std::string::npos) << missing.err;

  // A second server is needed because the fixture's one already has events.
  SimServerRun fresh;
  auto empty = fresh.run({"log", "show"});
  EXPECT_EQ(empty.exit, 0) << "no event logged yet is not an error";
  EXPECT_NE(empty.out.find("ktsys32.xml: 0 events\n"), std::string::npos) << empty.out;
}

TEST_F(Tool_log, ChangesAnswerInJsonToo) {
  EXPECT_EQ(server.run({"--json", "log", "append", "third"}).out,
            "{\"command\":\"log append\",\"description\":\"third\"}\n");
  EXPECT_EQ(server.run({"--json", "log", "clear", "--logs", "xml"}).out, "{\"command\":\"log clear\"}\n");
  // The append went to both logs, so the text log has the two events from SetUp plus "third".
  EXPECT_EQ(json_value(server.run({"--json", "log", "show", "--text"}).out, "d['total']"), "3")
      << "only the XML log was cleared";
}

TEST_F(Tool_log, LibraryRefusalsNameTheStatus) {
  // An empty source is passed on to the library, whose refusal comes back as status 2 with exit
  // code 1.
  auto bad = server.run({"log", "append", "--source", "", "x"});
  EXPECT_EQ(bad.exit, 1);
  EXPECT_NE(bad.err.find("appending the event: status 2 KTR_INVALID_PARAMETER"), std::string::npos) << bad.err;
}

}  // namespace
