// The end checks judge the files against the journals: each must fail on
// the fault it is there for and pass what kills may leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "soak/soak_ledger.h"

namespace {

using soak::Ledger;

// Journal lines of one thread: B before a call, A once it returned.
std::string lines(const std::vector<std::string>& entries) {
  std::string text;
  for (const auto& e : entries) text += e + "\n";
  return text;
}

struct LogCase {
  const char* name;
  bool killed;                       // the writer 0.1.0 was killed
  std::vector<std::string> records;  // the log's records, in file order
  bool complete;
  size_t problems;
};

class LogRecords : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogRecords, Judged) {
  const LogCase& c = GetParam();
  Ledger ledger;
  // Three appends acknowledged, a fourth in flight when the journal ends.
  ledger.add_journal(0, 1, 0,
                     lines({"B xml 0.1.0.1 10 -", "A xml 0.1.0.1 11 -", "B xml 0.1.0.2 20 -", "A xml 0.1.0.2 21 -",
                            "B xml 0.1.0.3 30 -", "A xml 0.1.0.3 31 -", "B xml 0.1.0.4 40 -"}) +
                         "A xml 0.1.0.4 4");  // a line cut by the kill
  if (c.killed) ledger.killed[{0, 1}] = 50;
  auto problems = soak::check_log_records(ledger, "xml", c.records, c.complete, {"Log backup created"});
  EXPECT_EQ(problems.size(), c.problems) << (problems.empty() ? "" : problems[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogRecords,
    ::testing::Values(
        LogCase{"AllAcknowledged", true, {"0.1.0.1", "0.1.0.2", "0.1.0.3"}, true, 0},
        LogCase{"InFlightOfAKilledWriterPresent", true, {"0.1.0.1", "0.1.0.2", "0.1.0.3", "0.1.0.4"}, true, 0},
        LogCase{"InFlightOfAWriterNotKilled", false, {"0.1.0.1", "0.1.0.2", "0.1.0.3", "0.1.0.4"}, true, 1},
        LogCase{"AcknowledgedMissing", true, {"0.1.0.1", "0.1.0.3"}, true, 1},
        LogCase{"Twice", true, {"0.1.0.1", "0.1.0.2", "0.1.0.2", "0.1.0.3"}, true, 1},
        LogCase{"OutOfOrder", true, {"0.1.0.2", "0.1.0.1", "0.1.0.3"}, true, 1},
        LogCase{"NobodyWroteIt", true, {"0.1.0.1", "0.1.0.2", "0.1.0.3", "soak 9"}, true, 1},
        LogCase{"RotationDroppedTheOldest", true, {"Log backup created", "0.1.0.2", "0.1.0.3"}, false, 0},
        LogCase{"RotationCannotDropAMiddleOne", true, {"0.1.0.1", "0.1.0.3"}, false, 1}),
    [](const ::testing::TestParamInfo<LogCase>& p) { return std::string(p.param.name); });

struct IniCase {
  const char* name;
  std::string value;  // the final value of key k
  size_t problems;
};

class IniValues : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniValues, Judged) {
  const IniCase& c = GetParam();
  Ledger ledger;
  // Two writers of k: 0.1.0.1 done at 20, 1.1.0.1 from 30 to 40, then
  // 1.1.0.2 from 50, cut by the kill reaped at 60.
  ledger.add_journal(0, 1, 0, lines({"B ini 0.1.0.1 10 k", "A ini 0.1.0.1 20 k"}));
  ledger.add_journal(1, 1, 0, lines({"B ini 1.1.0.1 30 k", "A ini 1.1.0.1 40 k", "B ini 1.1.0.2 50 k"}));
  ledger.killed[{1, 1}] = 60;
  std::map<std::string, std::string> values;
  if (!c.value.empty()) values["k"] = c.value;
  auto problems = soak::check_ini_values(ledger, values);
  EXPECT_EQ(problems.size(), c.problems) << (problems.empty() ? "" : problems[0]);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniValues,
                         ::testing::Values(IniCase{"LastAcknowledged", "1.1.0.1", 0},
                                           IniCase{"CutByTheKill", "1.1.0.2", 0},
                                           IniCase{"OlderThanALaterAcknowledged", "0.1.0.1", 1},
                                           IniCase{"NeverWritten", "2.1.0.1", 1}, IniCase{"Missing", "", 1}),
                         [](const ::testing::TestParamInfo<IniCase>& p) { return std::string(p.param.name); });

TEST(Ledger, CallsOfAProcessNotKilledMustReturn) {
  Ledger ledger;
  ledger.add_journal(0, 1, 0, lines({"B ini 0.1.0.1 10 k"}));
  EXPECT_EQ(soak::check_unfinished_calls(ledger).size(), 1u);
  ledger.killed[{0, 1}] = 20;
  EXPECT_TRUE(soak::check_unfinished_calls(ledger).empty());
}

TEST(Ledger, FailureLinesAreCollected) {
  Ledger ledger;
  ledger.add_journal(2, 3, 1, lines({"F mutex: two holders of soak-mutex-0"}));
  ASSERT_EQ(ledger.failures.size(), 1u);
  EXPECT_EQ(ledger.failures[0], "s2-g3-t1: mutex: two holders of soak-mutex-0");
}

}  // namespace
