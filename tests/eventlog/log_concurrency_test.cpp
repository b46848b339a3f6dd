// Many processes writing both logs at once, and writers killed at random
// moments. EVENTLOG_STRESS_SCALE (a whole number, default 1) multiplies the
// amount of work for a longer run by hand.
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/eventlog/xmllog.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testkit/child_process.h"
#include "testkit/eventlog_env.h"
#include "testkit/ini_env.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::ChildProcess;
using ktr::testkit::EventLogEnv;
using ktr::testkit::eventlog_decode_utf16le;
using ktr::testkit::eventlog_text_records;
using ktr::testkit::eventlog_xml_entries;
using ktr::testkit::eventlog_xml_values;
using ktr::testkit::eventlog_xml_well_formed;
using ktr::testkit::file_exists;
using ktr::testkit::read_file;

// An unset variable gives 1. So does text that atoi reads as zero, or a negative number, so the
// work never shrinks to nothing.
int stress_scale() {
  const char* text = std::getenv("EVENTLOG_STRESS_SCALE");
  int scale = text != nullptr ? std::atoi(text) : 1;
  return scale > 0 ? scale : 1;
}

// Each writer and event pair gives a different text, so a description can serve as the identity of
// an event when the logs are read back. The tail holds characters that XML has to escape.
std::string description_of(int writer, int event) {
  return "writer " + std::to_string(writer) + " event " + std::to_string(event) + " <&>";
}

// The member order matters: the fixture fills this by position, each log followed by its backup.
struct Logs {
  std::string text, textBackup, xml, xmlBackup;
};

// Each writer's events go to both logs; the exit code tells of a failure.
int write_events(const Logs& logs, int writer, int events, u32 xmlLimit, u32 textLimit) {
  for (int e = 0; e < events; ++e) {
    const std::string d = description_of(writer, e);
    // Ids of different writers stay apart while a writer has fewer than about 100000 events:
    // writer 3, event 5 gives 300007.
    const u32 id = static_cast<u32>(writer * 100000 + e + 2);
    // The XML log goes first, so a writer killed between the two calls leaves an event in that log
    // alone. Exit code 10 means this append failed, 11 the text one.
    if (AppendToXMLLog(logs.xml.c_str(), 4, 2, id, "user", "S", d.c_str(), nullptr, nullptr, 0, xmlLimit) != 0)
      return 10;
    if (AppendToUNITXTLog(logs.text.c_str(), 4, 2, id, "S", d.c_str(), nullptr, 0, textLimit) != 0) return 11;
  }
  return 0;
}

// Descriptions of the XML entries of a file (none when it is missing).
std::vector<std::string> xml_descriptions(const std::string& path) {
  std::vector<std::string> out;
  if (!file_exists(path)) return out;
  std::string why;
  // A failed check here is recorded and reading goes on, since the fatal ASSERT forms can't be
  // used in a function that returns a value.
  EXPECT_TRUE(eventlog_xml_well_formed(path, &why)) << path << ": " << why;
  for (const auto& entry : eventlog_xml_entries(read_file(path))) {
    auto d = eventlog_xml_values(entry, "Description");
    // The placeholder keeps one element per entry, so callers can still compare counts.
    out.push_back(d.empty() ? "<none>" : d[0]);
  }
  return out;
}

// Descriptions of the text records of a file; every record must be whole.
std::vector<std::string> text_descriptions(const std::string& path) {
  std::vector<std::string> out;
  if (!file_exists(path)) return out;
  std::string text;
  EXPECT_TRUE(eventlog_decode_utf16le(read_file(path), &text)) << path;
  for (const auto& record : eventlog_text_records(text)) {
    EXPECT_EQ(record.size(), 9u) << path << ": " << (record.empty() ? "" : record.back());
    // The size check above doesn't stop the loop, so a short record must be caught before index 7
    // is read.
    out.push_back(record.size() > 7 ? record[7] : "<short>");
  }
  return out;
}

// GoogleTest builds a new fixture for each test, so every test has its own env_.
class LogConcurrency : public ::testing::Test {
 protected:
  Logs logs(const std::string& name) {
    return {env_.scratch(name + ".log"), env_.scratch(name + ".lo_"), env_.scratch(name + ".xml"),
            env_.scratch(name + ".xm_")};
  }
  EventLogEnv env_;
};

TEST_F(LogConcurrency, ManyWritersLoseNoEventAcrossOneRotation) {
  const int writers = 12;
  const int events = 20 * stress_scale();
  const Logs l = logs("many");

  // Sizes of one entry and one record, measured on a scratch pair.
  const Logs probe = logs("probe");
  ASSERT_EQ(write_events(probe, 99, 1, 0x400000, 0x400000), 0);
  const u32 entryBytes = static_cast<u32>(read_file(probe.xml).size() - 59);
  const u32 recordBytes = static_cast<u32>(read_file(probe.text).size() - 256);
  // At scale 1 this is 12 * 20 = 240 events, and 60 percent of that is room for 144. The remaining
  // 96 fit in the new log without a second rotation.
  const u32 total = static_cast<u32>(writers * events);
  // Room for a bit more than half of the events: one rotation, never two.
  const u32 xmlLimit = total * entryBytes * 6 / 10;
  // For 20 events the description has 21 characters, which makes 2 * (1 + 83 + 1024 + 21) = 2258
  // bytes on top of the 60 percent.
  const u32 textEstimate = 2 * (1 + 83 + 1024 + static_cast<u32>(description_of(7, events).size()));
  const u32 textLimit = total * recordBytes * 6 / 10 + textEstimate;

  // The writers start together, once all are forked, so that they meet
  // at the limit.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int w = 0; w < writers; ++w) {
    // The writer number is captured by value because the loop variable moves on; the rest outlives
    // the children's use of it.
    children.push_back(std::make_unique<ChildProcess>([&, w] {
      ::close(start[1]);
      char go;
      // Nothing is ever written to the pipe. The read returns 0 only when every write end is
      // closed, which is why each child first closes its inherited copy and the parent closes its
      // own after the loop. A child that kept its copy open would block itself and the others
      // forever.
      if (::read(start[0], &go, 1) != 0) return 12;
      ktr::testkit::ini_fresh_locks_in_child();
      return write_events(l, w, events, xmlLimit, textLimit);
    }));
  }
  ::close(start[0]);
  ::close(start[1]);
  for (auto& child : children) EXPECT_EQ(child->wait(), 0);

  for (const auto& [log, backup, kind] :
       {std::tuple{l.xml, l.xmlBackup, "xml"}, std::tuple{l.text, l.textBackup, "text"}}) {
    const bool xml = std::string(kind) == "xml";
    auto older = xml ? xml_descriptions(backup) : text_descriptions(backup);
    auto newer = xml ? xml_descriptions(log) : text_descriptions(log);
    // These two checks are fatal because newer[0] is read right after them.
    ASSERT_FALSE(older.empty()) << kind << ": the limit forces a rotation";
    ASSERT_FALSE(newer.empty()) << kind;
    EXPECT_EQ(newer[0], "Log backup created") << kind << ": the new log starts with the backup record";
    std::map<std::string, int> seen;
    int backups = 0;
    for (const auto* list : {&older, &newer}) {
      for (const auto& d : *list) {
        if (d == "Log backup created") {
          ++backups;
        } else {
          ++seen[d];
        }
      }
    }
    EXPECT_EQ(backups, 1) << kind << ": exactly one rotation";
    // This must come before the loop below, where seen[d] inserts a zero for a missing event and
    // so changes the size.
    EXPECT_EQ(seen.size(), total) << kind;
    for (int w = 0; w < writers; ++w) {
      for (int e = 0; e < events; ++e) {
        std::string d = description_of(w, e);
        // The XML helper's values are compared in escaped form, so the expected text is spelled
        // with entities.
        if (xml) d = "writer " + std::to_string(w) + " event " + std::to_string(e) + " &lt;&amp;&gt;";
        // A count of 0 is a lost event, 2 or more a repeated one.
        EXPECT_EQ(seen[d], 1) << kind << ": " << d;
      }
    }
  }
}

TEST_F(LogConcurrency, ThreadsOfOneProcessTakeTurns) {
  const int threads = 6;
  const int events = 15 * stress_scale();
  const Logs l = logs("threads");
  std::vector<std::thread> writers;
  // Each thread writes only its own element, so no lock is needed, and -1 would show a thread that
  // never ran. The values are read after the joins.
  std::vector<int> results(threads, -1);
  for (int t = 0; t < threads; ++t) {
    writers.emplace_back([&, t] {
      results[t] = 0;
      for (int e = 0; e < events && results[t] == 0; ++e) {
        const std::string d = description_of(t, e);
        if (AppendToXMLLog(l.xml.c_str(), 4, 2, 1, nullptr, "S", d.c_str(), nullptr, nullptr, 0, 0x400000) != 0 ||
            AppendToUNITXTLog(l.text.c_str(), 4, 2, 1, "S", d.c_str(), nullptr, 0, 0x400000) != 0)
          results[t] = 1;
      }
    });
  }
  for (auto& w : writers) w.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(results[t], 0) << t;
  // Only the main logs are counted, so events moved to a backup would make this fail too.
  EXPECT_EQ(xml_descriptions(l.xml).size(), static_cast<size_t>(threads * events));
  EXPECT_EQ(text_descriptions(l.text).size(), static_cast<size_t>(threads * events));
}

TEST_F(LogConcurrency, KilledWritersLeaveLogsTheNextAppendExtends) {
  const int rounds = 12 * stress_scale();
  const int writers = 4;
  const Logs l = logs("killed");
  // The fixed seed repeats the same sequence of delays on every run; where the kills land still
  // depends on scheduling.
  std::mt19937 random(12345);
  int rotationsSeen = 0;
  // On a loaded machine the writers may not reach the limit in the rounds
  // asked for: rounds go on, up to ten times as many, until they have.
  for (int round = 0; round < rounds || (rotationsSeen == 0 && round < 10 * rounds); ++round) {
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int w = 0; w < writers; ++w) {
      // Small limits, so that kills also land in and around rotations.
      children.push_back(std::make_unique<ChildProcess>(
          [&, w] {
            ktr::testkit::ini_fresh_locks_in_child();
            // The event count is practically endless, so a writer ends by the signal unless an
            // append fails.
            return write_events(l, w, 1 << 30, 24000, 30000);
          }));
    }
    // Waits from 2000 to 41999 microseconds, so kills hit different stages of the work.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 40000));
    // All are signalled before any is waited for, so no writer runs on while another is being
    // reaped.
    for (auto& child : children) child->kill(SIGKILL);
    for (auto& child : children) EXPECT_EQ(child->wait(), 128 + SIGKILL);

    const std::string d = "after round " + std::to_string(round);
    // The logs carry over from round to round. The far larger limit here lets this append extend
    // what the killed writers left instead of rotating it away.
    ASSERT_EQ(AppendToXMLLog(l.xml.c_str(), 4, 1, 1, nullptr, "S", d.c_str(), nullptr, nullptr, 0, 0x400000), 0)
        << round;
    ASSERT_EQ(AppendToUNITXTLog(l.text.c_str(), 4, 1, 1, "S", d.c_str(), nullptr, 0, 0x400000), 0) << round;
    EXPECT_EQ(xml_descriptions(l.xml).back(), d) << round;
    EXPECT_EQ(text_descriptions(l.text).back(), d) << round;
    // The results are dropped on purpose: the checks inside the helpers test the backups, and a
    // missing backup passes.
    xml_descriptions(l.xmlBackup);
    text_descriptions(l.textBackup);
    // This counts rounds that end with an XML backup present, not rotations, so one backup may be
    // counted repeatedly. Only zero or not zero matters.
    if (file_exists(l.xmlBackup)) ++rotationsSeen;
  }
  EXPECT_GT(rotationsSeen, 0) << "the writers reached the limit";
}

}  // namespace
