/*
 * Checks the two ways OSShutdown brings a host down, chosen by the global gOSType. For Linux and
 * Xen it runs a shell command, which the simulated machine records; for VMware ESX it asks a power
 * library through a symbol found at run time and, if that is missing or refuses, signals process
 * 1. The ESX cases run in a child that is process 1 of its own namespace, sets the globals there
 * and sends results back as text lines for the parent to compare.
 */
#include <ktrbas/support/attach.h>
#include <ktrbas/support/sysservices.h>

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/netsvc_isolation.h"
#include "testkit/sim_machine.h"

namespace {

using ktr::sim::LibraryTable;
using ktr::testkit::Isolated;

// The platform kind for one test.
class OSTypeFor {
 public:
  explicit OSTypeFor(u32 type) : saved_(gOSType) { gOSType = type; }
  ~OSTypeFor() { gOSType = saved_; }

 private:
  u32 saved_;
};

TEST(Shutdown, LinuxRunsTheShutdownCommand) {
  struct Case {
    booln reboot;
    const char* command;
  };
  // Only exactly TRUE restarts.
  const Case cases[] = {{TRUE, "/sbin/shutdown -r now &"}, {FALSE, "/sbin/shutdown -h now &"}, {2, "/sbin/shutdown -h now &"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reboot);
    ktr::testkit::SimMachine sim;
    OSTypeFor linux(KTR_OS_TYPE_LINUX);
    // The trailing & lets the shell return at once, so TRUE means the command was started, not
    // that the shutdown went through.
    EXPECT_EQ(OSShutdown(0, c.reboot), TRUE);
    EXPECT_EQ(sim.machine.commands().commands(), std::vector<std::string>{c.command});
  }
}

TEST(Shutdown, ACommandThatCannotStartIsReported) {
  ktr::testkit::SimMachine sim;
  OSTypeFor linux(KTR_OS_TYPE_XEN);
  // Two failures are told apart: the command could not be run at all, and a shell that ran but
  // ended with code 127. A wait status keeps the exit code in its second byte, hence the shift by
  // 8 below.
  sim.machine.faults().fail(ktr::sim::Call::run_command, "", EAGAIN);
  EXPECT_EQ(OSShutdown(0, TRUE), FALSE);
  // A shell that cannot run reports 127.
  sim.machine.commands().set_status(127 << 8);
  EXPECT_EQ(SMOSShutdown(0, FALSE), FALSE);
  sim.machine.commands().set_status(0);
  EXPECT_EQ(SMOSShutdown(0, FALSE), TRUE);
  EXPECT_EQ(sim.machine.commands().commands().back(), "/sbin/shutdown -h now &");
}

// What the stand-in power library was asked, in the process that asked.
u32 requestedReserved = 99;
// Zero doubles as the mark for "not asked", which works because the states expected from a request
// are 5 and 8.
u32 requestedState = 0;
s32 powerAnswer = 0;
s32 request_power_state_change(u32 reserved, u32 state) {
  requestedReserved = reserved;
  requestedState = state;
  return powerAnswer;
}

volatile sig_atomic_t signalToInit = 0;
void note_signal(int signal) { signalToInit = signal; }

struct PowerCase {
  const char* library;  // the name the machine offers it under, or NULL for none
  s32 answer;
  booln reboot;
  u32 state;            // the power state asked for, 0 when nothing was asked
  int signal;           // the signal init gets, 0 for none
};

// On a VMware ESX host the shutdown may signal process 1: each case runs as
// process 1 of a private process namespace, which catches the signals.
std::vector<std::string> shut_down_vmkernel(const PowerCase& c) {
  ktr::testkit::SimMachine sim;
  if (c.library != nullptr) {
    sim.machine.libraries().add(c.library, {{"RequestPowerStateChange", LibraryTable::symbol_of(&request_power_state_change)}});
  }
  auto result = ktr::testkit::run_isolated(CLONE_NEWPID, [&](Isolated& child) {
    struct sigaction action {};
    // The handlers must be in place before the call, because Linux drops signals sent to a
    // namespace's process 1 from within it when they have no handler.
    action.sa_handler = note_signal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGUSR2, &action, nullptr);
    gOSType = KTR_OS_TYPE_VMWARE_ESX;
    ::setenv("USER", "someone", 1);
    // Set in the child, which works on its own copy of the globals, so a case does not see what an
    // earlier one left behind.
    powerAnswer = c.answer;
    requestedState = 0;
    booln done = OSShutdown(0, c.reboot);
    const char* user = ::getenv("USER");
    // Confirms that a signal to process 1 hits this child and not the machine's real init.
    child.report("pid=" + std::to_string(::getpid()));
    child.report("result=" + std::to_string(done));
    child.report("state=" + std::to_string(requestedState));
    // Without a request the recorded value would still be its initial 99, so 0 is reported to let
    // all rows share one expectation.
    child.report("reserved=" + std::to_string(requestedState == 0 ? 0 : requestedReserved));
    child.report("signal=" + std::to_string(signalToInit));
    child.report(std::string("user=") + (user ? user : ""));
    child.report("loaded=" + std::to_string(c.library ? sim.machine.libraries().load_count(c.library) : 0));
    return 0;
  }, ktr::testkit::LeakCheck::kCheck);
  EXPECT_EQ(result.exit_code, 0) << ktr::testkit::joined(result.reports);
  return result.reports;
}

TEST(Shutdown, VMkernelAsksThePowerLibraryAndFallsBackToInit) {
  // An answer of 0 or 0x1000 counts as accepted and no signal is sent; 1 and 4097 (0x1001) are
  // refusals, which fall back to SIGTERM for a restart and SIGUSR2 for a halt. The state asked for
  // is recorded even when the request is refused.
  const PowerCase cases[] = {
      {"libdsp1027_wrapper.so", 0, TRUE, 5, 0},
      {"libdsp1027_wrapper.so", 0, FALSE, 8, 0},
      {"libdsp1027_wrapper.so", 0x1000, TRUE, 5, 0},  // a job started
      {"libdsp1027_wrapper.so.0", 0, FALSE, 8, 0},    // the versioned name
      {"libdsp1027_wrapper.so", 1, TRUE, 5, SIGTERM}, // refused: init restarts
      {"libdsp1027_wrapper.so", 4097, FALSE, 8, SIGUSR2},
      {nullptr, 0, TRUE, 0, SIGTERM},                 // no library
      {nullptr, 0, FALSE, 0, SIGUSR2},
  };
  for (const PowerCase& c : cases) {
    SCOPED_TRACE(std::string(c.library ? c.library : "none") + " answer " + std::to_string(c.answer) +
                 " reboot " + std::to_string(c.reboot));
    std::vector<std::string> expected = {
        "pid=1",
        "result=1",
        "state=" + std::to_string(c.state),
        "reserved=0",
        "signal=" + std::to_string(c.signal),
        "user=root",
        "loaded=0",  // unloaded again
    };
    EXPECT_EQ(shut_down_vmkernel(c), expected);
  }
}

TEST(Shutdown, VMkernelLibraryWithoutTheRequestFallsBackToInit) {
  ktr::testkit::SimMachine sim;
  // The library loads but lacks the symbol, so the failure comes after loading; the final count of
  // 0 shows it is unloaded on that path too.
  sim.machine.libraries().add("libdsp1027_wrapper.so", {});
  auto result = ktr::testkit::run_isolated(CLONE_NEWPID, [&](Isolated& child) {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigaction(SIGUSR2, &action, nullptr);
    gOSType = KTR_OS_TYPE_VMWARE_ESX;
    child.report("result=" + std::to_string(OSShutdown(7, FALSE)));
    child.report("signal=" + std::to_string(signalToInit));
    child.report("loaded=" + std::to_string(sim.machine.libraries().load_count("libdsp1027_wrapper.so")));
    return 0;
  }, ktr::testkit::LeakCheck::kCheck);
  EXPECT_EQ(result.exit_code, 0) << ktr::testkit::joined(result.reports);
  EXPECT_EQ(result.reports, (std::vector<std::string>{"result=1", "signal=" + std::to_string(SIGUSR2), "loaded=0"}));
}

}  // namespace
