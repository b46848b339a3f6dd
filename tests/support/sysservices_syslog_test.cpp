// The system log is received for real: each test runs in a child with a
// private /dev whose /dev/log socket the child listens on.
#include <ktrbas/support/attach.h>
#include <ktrbas/support/sysservices.h>

#include <gtest/gtest.h>
#include <sched.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "support/alloc_fault.h"
#include "support/system_log_switch.h"
#include "testkit/netsvc_isolation.h"
#include "testkit/sim_machine.h"

namespace {

using ktr::testkit::Isolated;

constexpr const char* kInstallIni = "/opt/quon/hostwd/etc/hostwd-zuilcore/install.ini";
constexpr const char* kLayerSource = "Hostwarden (Shared Library)";

// One datagram as the system log's socket receives it.
struct Received {
  // Stays -1 when the header does not parse, so it matches no real facility.
  int facility = -1;
  int severity = -1;
  std::string identity;
  std::string text;
};

// "<PRI>Mmm dd hh:mm:ss IDENTITY: TEXT"
Received parse(const std::string& datagram, const std::string& identity) {
  Received r;
  size_t close = datagram.find('>');
  if (datagram.empty() || datagram[0] != '<' || close == std::string::npos) return r;
  int pri = std::stoi(datagram.substr(1, close - 1));
  // The facility stays shifted, as in syslog.h, and compares directly with LOG_DAEMON: "<30>"
  // gives facility 24 and severity 6, which is LOG_INFO.
  r.facility = pri & ~7;
  r.severity = pri & 7;
  constexpr size_t kStampLength = 16;  // "Dec 22 21:00:23 "
  // For "<30>Dec 22 21:00:23 svc: x" the '>' is at 3, the identity starts at 20 and the text at
  // 25.
  size_t at = close + 1 + kStampLength;
  // On a mismatch the identity stays empty while facility and severity are already set; the thread
  // test counts empty identities as mixed-up lines.
  if (datagram.compare(at, identity.size() + 2, identity + ": ") != 0) return r;
  r.identity = identity;
  r.text = datagram.substr(at + identity.size() + 2);
  return r;
}

struct LogCall {
  u16 type;
  u16 category;
  u32 eventID;
  std::string source;
  std::string message;
};

// Rebuilt in the parent from the child's text reports. Statuses and datagrams keep the order in
// which the child reported them.
struct LogOutcome {
  int exitCode = -1;
  std::string pid;
  std::vector<s32> statuses;
  std::vector<std::string> datagrams;
  std::string diagnostics;
};

// Runs the calls in a child that listens on its own /dev/log.
LogOutcome log_in_child(const std::vector<LogCall>& calls, u32 osType = KTR_OS_TYPE_LINUX, int waitMs = 2000) {
  auto result = ktr::testkit::run_isolated(CLONE_NEWNS, [&](Isolated& child) {
    // The socket has to listen before the first call, otherwise the lines would have no receiver.
    int fd = child.listen_on_dev_log();
    if (fd < 0) return 1;
    gOSType = osType;
    // The child starts with a copy of the parent's state, and the switch is read only once, so the
    // log state is reset before the first call.
    ktr::test::reset_system_log_state();
    // Log lines begin with the pid of the process that logs, which the parent cannot get from its
    // own getpid.
    child.report("pid:" + std::to_string(::getpid()));
    for (const LogCall& c : calls) {
      s32 status = OSAppendToSysLog(c.type, c.category, c.eventID, c.source.c_str(), c.message.c_str());
      child.report("status:" + std::to_string(status));
    }
    // Reading starts only after the last call. That suits a handful of lines; a test that sends
    // many has to read while it writes, because the socket queues few datagrams.
    for (const std::string& d : child.receive_all(fd, waitMs)) child.report("datagram:" + d);
    return 0;
  }, ktr::testkit::LeakCheck::kCheck);
  LogOutcome outcome;
  outcome.exitCode = result.exit_code;
  // An ASSERT macro needs a function returning void, so this only records the failure. Callers
  // check the exit code or the number of datagrams themselves before they index into the result.
  EXPECT_EQ(result.exit_code, 0) << ktr::testkit::joined(result.reports);
  outcome.diagnostics = ktr::testkit::joined(result.reports);
  for (const std::string& r : result.reports) {
    // Each prefix must stand at position 0, so a datagram whose text contains "status:" is not
    // taken for a status. "status:-1" gives -1 from position 7.
    if (r.rfind("pid:", 0) == 0) outcome.pid = r.substr(4);
    if (r.rfind("status:", 0) == 0) outcome.statuses.push_back(std::stoi(r.substr(7)));
    if (r.rfind("datagram:", 0) == 0) outcome.datagrams.push_back(r.substr(9));
  }
  return outcome;
}

// The simulated machine exists before the test body runs, so the children inherit it and look up
// install.ini there.
class SystemLog : public ::testing::Test {
 protected:
  ktr::testkit::SimMachine sim;
};

TEST_F(SystemLog, ALineOfTheLayerReachesTheLogWithItsIdentityAndFacility) {
  LogOutcome out = log_in_child({{4, 1, 0, kLayerSource, "semaphore resources exhausted"}});
  ASSERT_EQ(out.exitCode, 0) << out.diagnostics;
  ASSERT_EQ(out.statuses, std::vector<s32>{0});
  ASSERT_EQ(out.datagrams.size(), 1u) << out.diagnostics;
  Received r = parse(out.datagrams[0], kLayerSource);
  EXPECT_EQ(r.identity, kLayerSource) << out.datagrams[0];
  EXPECT_EQ(r.facility, LOG_DAEMON);
  EXPECT_EQ(r.severity, LOG_INFO);
  // The layout is pid, event ID, a dash, the category's name, two blanks and the message.
  EXPECT_EQ(r.text, out.pid + " 0 - Data Engine  semaphore resources exhausted");
}

TEST_F(SystemLog, PriorityFollowsTheLogTypeAndIsAlertOnVMkernel) {
  struct Case {
    u16 type;
    u32 osType;
    int severity;
  };
  // Types 1 and 2 give error and warning, and the others tried here, 0, 4 and 8, give info. On ESX
  // the type makes no difference: 1 and 4 both become alerts.
  const Case cases[] = {
      {1, KTR_OS_TYPE_LINUX, LOG_ERR},     {2, KTR_OS_TYPE_LINUX, LOG_WARNING},    {4, KTR_OS_TYPE_LINUX, LOG_INFO},
      {0, KTR_OS_TYPE_LINUX, LOG_INFO},    {8, KTR_OS_TYPE_XEN, LOG_INFO},         {1, KTR_OS_TYPE_VMWARE_ESX, LOG_ALERT},
      {4, KTR_OS_TYPE_VMWARE_ESX, LOG_ALERT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " on " + std::to_string(c.osType));
    // The largest u32 as event ID shows that it is printed unsigned; as a signed number it would
    // read -1.
    LogOutcome out = log_in_child({{c.type, 3, 4294967295u, "svc", "m"}}, c.osType);
    ASSERT_EQ(out.datagrams.size(), 1u) << out.diagnostics;
    Received r = parse(out.datagrams[0], "svc");
    EXPECT_EQ(r.severity, c.severity);
    EXPECT_EQ(r.facility, LOG_DAEMON);
    EXPECT_EQ(r.text, out.pid + " 4294967295 - Storage Service  m");
  }
}

TEST_F(SystemLog, EveryCategoryHasItsName) {
  const char* names[] = {"Data Engine",           "Instrumentation Service", "Storage Service",
                         "VXA Connections Service", "Managed Node Framework", "Software Version Management"};
  std::vector<LogCall> calls;
  // The event ID repeats the category, so each line carries its own number: category 3 must give
  // "3 - Storage Service  x", with the name from names[2].
  for (u16 category = 1; category <= 6; ++category) calls.push_back({4, category, category, "svc", "x"});
  LogOutcome out = log_in_child(calls);
  ASSERT_EQ(out.datagrams.size(), 6u) << out.diagnostics;
  for (u16 category = 1; category <= 6; ++category) {
    EXPECT_EQ(parse(out.datagrams[category - 1], "svc").text,
              out.pid + " " + std::to_string(category) + " - " + names[category - 1] + "  x");
  }
}

TEST_F(SystemLog, AnUnknownCategoryLogsNothing) {
  // 0 and 7 lie just outside the known range of 1 to 6, and 65535 is the largest u16. No datagram
  // is expected, so a shorter wait than the default is used.
  LogOutcome out = log_in_child({{4, 0, 0, "svc", "zero"}, {4, 7, 0, "svc", "seven"}, {4, 65535, 0, "svc", "max"}}, KTR_OS_TYPE_LINUX, 300);
  ASSERT_EQ(out.exitCode, 0) << out.diagnostics;
  EXPECT_EQ(out.statuses, (std::vector<s32>{-1, -1, -1}));
  EXPECT_TRUE(out.datagrams.empty()) << out.diagnostics;
}

TEST_F(SystemLog, MessagesAreDataAndCarriageReturnsBecomeBlanks) {
  // Each carriage return becomes one blank, so two in a row leave two. The percent signs must
  // arrive as written: were the message used as a format, "%%" would shrink to "%" and "%s" would
  // look for an argument that was not passed.
  LogOutcome out = log_in_child({{4, 1, 0, "svc", "a\rb\r\r%s%n%x%%"}});
  ASSERT_EQ(out.datagrams.size(), 1u) << out.diagnostics;
  EXPECT_EQ(parse(out.datagrams[0], "svc").text, out.pid + " 0 - Data Engine  a b  %s%n%x%%");
}

TEST_F(SystemLog, ALongLineIsCutTo2047Characters) {
  const std::string message(3000, 'm');
  // The second, short line shows that the cut one leaves nothing behind for the next call.
  LogOutcome out = log_in_child({{4, 1, 0, "svc", message}, {4, 1, 0, "svc", "short"}});
  ASSERT_EQ(out.statuses, (std::vector<s32>{0, 0}));
  ASSERT_EQ(out.datagrams.size(), 2u) << out.diagnostics;
  std::string prefix = out.pid + " 0 - Data Engine  ";
  std::string text = parse(out.datagrams[0], "svc").text;
  EXPECT_EQ(text.size(), 2047u);
  // The limit covers the prefix but not the "svc: " before it. With a four-digit pid the prefix
  // takes 22 characters, so 2025 of the 3000 m's remain.
  EXPECT_EQ(text, prefix + message.substr(0, 2047 - prefix.size()));
  EXPECT_EQ(parse(out.datagrams[1], "svc").text, prefix + "short");
}

TEST_F(SystemLog, TheInstallationCanTurnTheLogOffForTheProcess) {
  // The same key stands under [other] with the opposite value, and comes first, so the lookup has
  // to respect the section.
  sim.provide(kInstallIni, "[other]\nOSLOG=enable\n[installed]\nname=core\nOSLOG=disable\n");
  auto result = ktr::testkit::run_isolated(CLONE_NEWNS, [&](Isolated& child) {
    int fd = child.listen_on_dev_log();
    if (fd < 0) return 1;
    ktr::test::reset_system_log_state();
    child.report(std::to_string(OSLogEnabled()));
    child.report(std::to_string(OSAppendToSysLog(1, 1, 0, "svc", "not logged")));
    // The switch is read once: turning it on now changes nothing here.
    sim.provide(kInstallIni, "[installed]\nOSLOG=enable\n");
    child.report(std::to_string(OSLogEnabled()));
    child.report(std::to_string(SMAppendToOSSysLog(1, 1, 0, "svc", "still not logged", nullptr, 0)));
    child.report(std::to_string(child.receive_all(fd, 300).size()));
    return 0;
  }, ktr::testkit::LeakCheck::kCheck);
  EXPECT_EQ(result.exit_code, 0) << ktr::testkit::joined(result.reports);
  // In order: OSLogEnabled finds the log off; the append drops its line yet returns 0;
  // OSLogEnabled reads the changed file and gives 0; the second append returns 0 too; no datagram
  // has arrived. So OSLogEnabled follows the file, while the appending functions keep the first
  // answer.
  EXPECT_EQ(result.reports, (std::vector<std::string>{"-1", "0", "0", "0", "0"}));
}

TEST_F(SystemLog, OnlyTheExactValueDisableTurnsItOff) {
  struct Case {
    const char* content;  // NULL: no installation file
    s32 enabled;
  };
  // The value is compared byte for byte: a leading blank, a capital letter or the '\r' of a "\r\n"
  // line end makes it something else. A missing key, section or file leaves the log on.
  const Case cases[] = {
      {"[installed]\nOSLOG=disable\n", -1},
      {"[installed]\nOSLOG=disable\r\n", 0},
      {"[installed]\nOSLOG=Disable\n", 0},
      {"[installed]\nOSLOG= disable\n", 0},
      {"[installed]\nOSLOG=disabled\n", 0},
      {"[installed]\nOSLOG=enable\n", 0},
      {"[installed]\nother=disable\n", 0},
      {"[elsewhere]\nOSLOG=disable\n", 0},
      {"", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(no file)");
    // A new machine for each row, so the last row really has no file left over from the rows
    // before.
    ktr::testkit::SimMachine machine;
    if (c.content) machine.provide(kInstallIni, c.content);
    EXPECT_EQ(OSLogEnabled(), c.enabled);
  }
}

TEST_F(SystemLog, TheSwitchIsReadFromTheMachineInUse) {
  // The simulated machine's own file, not the real path.
  sim.machine.files().add_text(kInstallIni, "[installed]\nOSLOG=disable\n");
  EXPECT_EQ(OSLogEnabled(), -1);
  sim.machine.faults().fail_open(kInstallIni, EACCES);
  // A file that cannot be opened counts like an absent one: the log stays on.
  EXPECT_EQ(OSLogEnabled(), 0);
}

TEST_F(SystemLog, ThreadsLoggingAtOnceKeepTheirIdentities) {
  static constexpr int kLines = 100;
  auto result = ktr::testkit::run_isolated(CLONE_NEWNS, [&](Isolated& child) {
    int fd = child.listen_on_dev_log();
    if (fd < 0) return 1;
    ktr::test::reset_system_log_state();
    // The socket queues few datagrams: read while the writers write.
    int received = 0;
    // Both counters are plain ints: only the reader thread changes them, and they are read after
    // it has been joined.
    int mismatched = 0;
    std::thread reader([&] {
      while (received < 2 * kLines) {
        std::vector<std::string> datagrams = child.receive_all(fd, 2000);
        // An empty result ends the loop, so a lost datagram shows as a count below 200 instead of
        // a test that hangs.
        if (datagrams.empty()) return;
        for (const std::string& d : datagrams) {
          ++received;
          // The message tells which thread wrote the line. A "from a" line under "identity-b"
          // fails to parse as "identity-a" and is counted.
          bool fromA = d.find("from a") != std::string::npos;
          if (parse(d, fromA ? "identity-a" : "identity-b").identity.empty()) ++mismatched;
        }
      }
    });
    auto writer = [](const char* source, const char* message) {
      for (int i = 0; i < kLines; ++i) OSAppendToSysLog(4, 1, 0, source, message);
    };
    std::thread a(writer, "identity-a", "from a");
    std::thread b(writer, "identity-b", "from b");
    a.join();
    b.join();
    reader.join();
    child.put("received", std::to_string(received));
    child.put("mismatched", std::to_string(mismatched));
    return 0;
  }, ktr::testkit::LeakCheck::kCheck);
  EXPECT_EQ(result.exit_code, 0) << ktr::testkit::joined(result.reports);
  auto values = ktr::testkit::values_of(result.reports);
  EXPECT_EQ(values["received"], std::to_string(2 * kLines)) << ktr::testkit::joined(result.reports);
  EXPECT_EQ(values["mismatched"], "0");
}

TEST_F(SystemLog, MemoryFailuresAreReportedAndLogNothing) {
  auto result = ktr::testkit::run_isolated(CLONE_NEWNS, [&](Isolated& child) {
    int fd = child.listen_on_dev_log();
    if (fd < 0) return 1;
    ktr::test::reset_system_log_state();
    ktr::system_log_state();  // the switch is read before the sweep
    s32 status = 0;
    u32 failures = 0;
    ktr::test::sweep_allocation_failures(
        [&] { status = OSAppendToSysLog(4, 1, 0, "svc", "m"); },
        [&](u32) {
          ++failures;
          // 272 is the status for a failed allocation. Any other status adds a report, which
          // breaks the exact comparison at the end.
          if (status != 272) child.report("status " + std::to_string(status));
          // A wait of 0 looks only at what is already queued. It runs after each failing call, so
          // the line of the final, successful call stays in the socket for the count below.
          if (!child.receive_all(fd, 0).empty()) child.report("logged under a failure");
        });
    child.report("failures " + std::to_string(failures));
    child.report("final " + std::to_string(status));
    child.report("received " + std::to_string(child.receive_all(fd, 1000).size()));
    return 0;
  }, ktr::testkit::LeakCheck::kCheck);
  EXPECT_EQ(result.exit_code, 0) << ktr::testkit::joined(result.reports);
  // One failure means that the call makes a single allocation once the switch has been read.
  EXPECT_EQ(result.reports, (std::vector<std::string>{"failures 1", "final 0", "received 1"}));
}

}  // namespace
