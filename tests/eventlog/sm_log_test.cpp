/*
 * Checks the calls that take a bit mask of logs and pass one append or one clear on to each log
 * selected: 2 for the system log, 4 for the text log, 8 for the XML log. The tests call them and
 * then read both files back, since one status has to stand for two logs. Much of the interest lies
 * in partial failure: which status wins, and which log may already have changed by then. The last
 * test repeats appends and clears with failing allocations and requires whole logs after each
 * step.
 */
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/eventlog/xmllog.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "testkit/eventlog_env.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::EventLogEnv;
using ktr::testkit::eventlog_decode_utf16le;
using ktr::testkit::eventlog_text_records;
using ktr::testkit::eventlog_xml_entries;
using ktr::testkit::eventlog_xml_values;
using ktr::testkit::eventlog_xml_well_formed;
using ktr::testkit::file_exists;
using ktr::testkit::read_file;
using ktr::testkit::write_file;

// Both helpers read the current file of the environment and check its form first, so they are
// meant for a log that exists. In a text record field 0 holds the event id and field 7 the
// description.
class SelectedLogs : public ::testing::Test {
 protected:
  std::vector<std::vector<std::string>> text_records() {
    std::string text;
    EXPECT_TRUE(eventlog_decode_utf16le(read_file(env_.text_log()), &text));
    return eventlog_text_records(text);
  }
  std::vector<std::string> xml_entries() {
    std::string why;
    EXPECT_TRUE(eventlog_xml_well_formed(env_.xml_log(), &why)) << why;
    return eventlog_xml_entries(read_file(env_.xml_log()));
  }
  EventLogEnv env_;
};

TEST_F(SelectedLogs, AppendGoesToEverySelectedLog) {
  // Nothing selected gives 2, whereas the system log alone succeeds and creates neither file.
  EXPECT_EQ(AppendToSMLog(0, 4, 1, 1, "S", "D", nullptr, 0), 2);
  EXPECT_EQ(AppendToSMLog(2, 4, 1, 1, "S", "D", nullptr, 0), 0) << "the system log only";
  EXPECT_FALSE(file_exists(env_.text_log()));
  EXPECT_FALSE(file_exists(env_.xml_log()));

  ASSERT_EQ(AppendToSMLog(4, 4, 1, 11, "S", "text only", nullptr, 0), 0);
  EXPECT_FALSE(file_exists(env_.xml_log()));
  ASSERT_EQ(AppendToSMLog(8, 4, 1, 12, "S", "xml only", nullptr, 0), 0);
  const u8 data[] = {0xDE, 0xAD};
  // Each file now holds two of the three events: the text log 11 and 13, the XML log 12 and 13.
  // The order in the file is the order of the calls.
  ASSERT_EQ(AppendToSMLog(2 | 4 | 8, 1, 5, 13, "S", "both", data, 2), 0);

  const auto records = text_records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0][7], "text only");
  EXPECT_EQ(records[1][0], "EventID: 13");
  EXPECT_EQ(records[1][7], "both");
  const auto entries = xml_entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(eventlog_xml_values(entries[0], "Description")[0], "xml only");
  EXPECT_EQ(eventlog_xml_values(entries[1], "Data")[0], "0xDE,0xAD");
  EXPECT_EQ(eventlog_xml_values(entries[1], "UserInfo")[0], "") << "no user info";
  EXPECT_EQ(eventlog_xml_values(entries[1], "Link")[0], "") << "no link";

  // Both logs were entered in the size table with the minimum.
  for (const std::string& path : {env_.text_log(), env_.xml_log()}) {
    EXPECT_NE(SMRedBlackTreeNodeFind(pEventFileLogSizeRBTree, path.c_str(), EvtLogMaxSizeNodeFindRBTWalk), nullptr);
  }
}

TEST_F(SelectedLogs, ALostTextRecordIsNotReportedAsSuccess) {
  // A link where the text log should be: the log is never opened through one.
  ASSERT_EQ(::mkdir(env_.log_dir().c_str(), 0755), 0);
  ASSERT_EQ(::symlink(env_.scratch("elsewhere").c_str(), env_.text_log().c_str()), 0);
  EXPECT_EQ(AppendToSMLog(4, 4, 1, 1, "S", "D", nullptr, 0), -1);
  // The failure of the text log does not stop the XML append, so a caller that repeats the call
  // after -1 writes the XML entry a second time.
  EXPECT_EQ(AppendToSMLog(4 | 8, 4, 1, 1, "S", "D", nullptr, 0), -1) << "the XML log took it, the text log did not";
  EXPECT_EQ(xml_entries().size(), 1u);
  // When the XML log fails too, its status is the result.
  ASSERT_TRUE(write_file(env_.xml_log(), std::string(100, 'x')));
  // A hundred x characters are not an XML log, so that append fails with 257, which takes the
  // place of the -1 from the text log.
  EXPECT_EQ(AppendToSMLog(4 | 8, 4, 1, 1, "S", "D", nullptr, 0), 257);
  // Bad arguments are refused by both.
  ::unlink(env_.text_log().c_str());
  ::unlink(env_.xml_log().c_str());
  EXPECT_EQ(AppendToSMLog(4 | 8, 3, 1, 1, "S", "D", nullptr, 0), 2) << "unknown type: the text log refuses it";
  EXPECT_EQ(AppendToSMLog(4 | 8, 4, 9, 1, "S", "D", nullptr, 0), -1);
  EXPECT_EQ(AppendToSMLog(4 | 8, 4, 1, 1, "S", "", nullptr, 0), 2);
  // Both files were removed before the refused calls, so this shows that bad arguments do not even
  // create the text log.
  EXPECT_FALSE(file_exists(env_.text_log()));
}

// A clear does not leave a log empty: the old records go and one record about the clear takes
// their place.
TEST_F(SelectedLogs, ClearLeavesEachLogWithOneRecord) {
  ASSERT_EQ(AppendToSMLog(4 | 8, 1, 1, 1, "S", "one", nullptr, 0), 0);
  ASSERT_EQ(AppendToSMLog(4 | 8, 1, 1, 2, "S", "two", nullptr, 0), 0);
  const std::string textBefore = read_file(env_.text_log());
  const std::string xmlBefore = read_file(env_.xml_log());
  // The system log cannot be cleared. Its bit makes the whole call fail with 1 even when the other
  // logs are selected too, and neither file changes.
  EXPECT_EQ(ClearSMLog(2 | 4 | 8, 1, "IMRA"), 1);
  EXPECT_EQ(ClearSMLogEnh(2, 1, "IMRA"), 1);
  EXPECT_EQ(ClearSMLog(0, 1, "IMRA"), 2);
  EXPECT_EQ(read_file(env_.text_log()), textBefore);
  EXPECT_EQ(read_file(env_.xml_log()), xmlBefore);

  ASSERT_EQ(ClearSMLog(4 | 8, 2, "IMRA"), 0);
  auto records = text_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][7], "Log was cleared");
  auto entries = xml_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(eventlog_xml_values(entries[0], "UserInfo")[0], "Local System");
  EXPECT_EQ(eventlog_xml_values(entries[0], "Source")[0], "IMRA");
  EXPECT_EQ(eventlog_xml_values(entries[0], "Description")[0], "Log was cleared");

  ASSERT_EQ(ClearSMLogEnh(4 | 8, 2, "IMRA"), 0);
  records = text_records();
  ASSERT_EQ(records.size(), 1u);
  // The enhanced clear puts its message id inside the description of the text record, while the
  // XML entry has an element of its own for it.
  EXPECT_NE(records[0][7].find("LOG326"), std::string::npos);
  entries = xml_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(eventlog_xml_values(entries[0], "EnhMsgID")[0], "LOG326");

  // A missing text log stops the clear before the XML log is touched.
  ::unlink(env_.text_log().c_str());
  const std::string xmlNow = read_file(env_.xml_log());
  // The text log is cleared first, and its failure ends the call. The XML log alone can still be
  // cleared, as the last call shows.
  EXPECT_EQ(ClearSMLog(4 | 8, 2, "IMRA"), -1);
  EXPECT_EQ(read_file(env_.xml_log()), xmlNow);
  EXPECT_EQ(ClearSMLog(8, 2, "IMRA"), 0);
}

TEST_F(SelectedLogs, MemoryFailures) {
  // The seed makes sure both files exist before the first failing pass, as the check after a pass
  // reads them both.
  ASSERT_EQ(AppendToSMLog(4 | 8, 4, 1, 1, "S", "seed", nullptr, 0), 0);
  ktr::test::sweep_allocation_failures(
      [&] {
        s32 status = AppendToSMLog(2 | 4 | 8, 1, 2, 3, "S", "D", nullptr, 0);
        // A failed allocation may surface as 272 or as -1, and 0 is accepted as well. The sweep
        // asks only that no other status appears.
        EXPECT_TRUE(status == 0 || status == 272 || status == -1) << status;
      },
      [&](u32 k) {
        std::string why;
        EXPECT_TRUE(eventlog_xml_well_formed(env_.xml_log(), &why)) << k << why;
        // Nine fields in each record mean that no failed append left part of a record behind.
        for (const auto& r : text_records()) EXPECT_EQ(r.size(), 9u) << k;
      });
  ktr::test::sweep_allocation_failures(
      [&] {
        s32 status = ClearSMLog(4 | 8, 2, "S");
        EXPECT_TRUE(status == 0 || status == 272 || status == -1) << status;
      },
      [&](u32 k) {
        // A clear cut short leaves a log deleted or whole; the next clear
        // needs both.
        if (file_exists(env_.xml_log())) {
          // At least one entry, not exactly one: a clear that failed early may leave the old
          // entries in place.
          EXPECT_GE(xml_entries().size(), 1u) << k;
        } else {
          EXPECT_EQ(AppendToSMLog(8, 4, 1, 1, "S", "again", nullptr, 0), 0);
        }
        if (file_exists(env_.text_log())) {
          for (const auto& r : text_records()) EXPECT_EQ(r.size(), 9u) << k;
        } else {
          // Without this the next clear would stop with -1 at the missing text log and never reach
          // its later allocations.
          EXPECT_EQ(AppendToSMLog(4, 4, 1, 1, "S", "again", nullptr, 0), 0);
        }
      });
}

}  // namespace
