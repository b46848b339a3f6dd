// The command line every group shares: the overview, each group's help, and
// the usage errors a script can tell by exit code 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "tools/tool_run.h"

namespace {

using ktr::testkit::run_program;
using ktr::testkit::sim_tool;

// Shared by the two help tests, so a new group added here is checked in the overview and for its
// own help.
const char* const kGroups[] = {"info", "smbios", "tag", "bios", "pci", "cmos", "log", "ini"};

TEST(Tool_cli, HelpListsEveryGroupAndTheExitCodes) {
  auto help = run_program(sim_tool(), {"--help"});
  EXPECT_EQ(help.exit, 0);
  // The line break, the two spaces and the space after the name tie the match to an entry of the
  // list, so that a short name such as log is not found inside other text.
  for (const char* group : kGroups) EXPECT_NE(help.out.find(std::string("\n  ") + group + " "), std::string::npos) << group;
  EXPECT_NE(help.out.find("Exit codes: 0 success, 1"), std::string::npos);
  EXPECT_NE(help.out.find("  --sim-root DIR "), std::string::npos) << "the simulated build tells its own options";
  // The tool without the simulation must not offer an option it does not have.
  auto real = run_program(ktr::testkit::real_tool(), {"--help"});
  EXPECT_EQ(real.exit, 0);
  EXPECT_EQ(real.out.find("--sim-root"), std::string::npos);
  // Searching backwards from position 0 can match at the very start alone, so this is a prefix
  // test: the simulated help is the real one with its own options after it.
  EXPECT_EQ(help.out.rfind(real.out, 0), 0u) << "the same overview first";
}

TEST(Tool_cli, EachGroupHasItsOwnHelp) {
  for (const char* group : kGroups) {
    auto help = run_program(sim_tool(), {group, "--help"});
    EXPECT_EQ(help.exit, 0) << group;
    EXPECT_EQ(help.out.rfind(std::string("usage: ktrbasctl [--json] ") + group, 0), 0u) << group << ": " << help.out;
    EXPECT_TRUE(help.err.empty()) << group;
  }
}

TEST(Tool_cli, UsageErrorsExitWith2AndPointToTheHelp) {
  // The message is a part of what goes to standard error, not the whole. Several rows sit just
  // past a limit: PCI device numbers end at 1f, so 00:20.0 is refused, and configuration space has
  // 4096 bytes, so offset 0x1000 is one too far. CMOS offset 256 is likewise one more than a byte
  // can hold.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "usage: ktrbasctl"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"--verbose", "info"}, "unknown option '--verbose'"},
      {{"info", "extra"}, "info takes no arguments"},
      {{"smbios"}, "smbios needs 'list' or 'show'"},
      {{"smbios", "show"}, "smbios show needs one type or handle"},
      {{"smbios", "show", "nonsense"}, "'nonsense' is no structure type or handle"},
      {{"smbios", "show", "0x1zz"}, "bad handle '0x1zz'"},
      {{"tag", "owner"}, "unknown tag 'owner'"},
      {{"tag", "asset", "--set"}, "--set needs a value"},
      {{"bios", "stage"}, "bios stage needs one image FILE"},
      {{"bios", "version", "x"}, "bios version takes no arguments"},
      {{"bios", "flash", "x"}, "unknown bios command 'flash'"},
      {{"pci", "read", "2:0.0.1"}, "bad PCI address '2:0.0.1'"},
      {{"pci", "read", "00:20.0"}, "bad PCI address '00:20.0'"},
      {{"pci", "read", "00:00.0", "0x1000"}, "bad offset '0x1000'"},
      {{"pci", "vpd"}, "pci vpd needs BB:DD.F"},
      {{"cmos", "write"}, "cmos needs 'read'"},
      {{"cmos", "read", "--port", "0x80"}, "bad index port '0x80'"},
      {{"cmos", "read", "0x20", "0x10"}, "the last offset lies before the first"},
      {{"cmos", "read", "256"}, "bad CMOS offset '256'"},
      {{"log", "append"}, "log append needs a DESCRIPTION"},
      {{"log", "append", "--type", "fatal", "x"}, "unknown event type 'fatal'"},
      {{"log", "append", "--category", "7", "x"}, "bad category '7'"},
      {{"log", "append", "--logs", "xml,mail", "x"}, "bad log list 'xml,mail'"},
      {{"log", "clear", "--logs", "syslog"}, "bad log list 'syslog'"},
      {{"ini", "set", "S", "K"}, "ini set needs SECTION KEY VALUE"},
      {{"ini", "delete"}, "ini delete needs SECTION [KEY]"},
  };
  for (const auto& c : cases) {
    auto result = run_program(sim_tool(), c.args);
    std::string line;
    // Joins the arguments so that a failure names the command line it came from.
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(result.exit, 2) << line;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << line << "\n" << result.err;
    // Nothing may reach standard output on a usage error, or a script that reads it would take the
    // message for data.
    EXPECT_TRUE(result.out.empty()) << line;
  }
}

TEST(Tool_cli, JsonMayFollowTheCommand) {
  auto before = run_program(sim_tool(), {"--json", "bios", "version"});
  auto after = run_program(sim_tool(), {"bios", "version", "--json"});
  EXPECT_EQ(before.exit, 0);
  EXPECT_EQ(before.out, "{\"command\":\"bios version\",\"version\":\"2.9.1\"}\n");
  // Comparing with the first run, whose text is checked in full above, shows that the option's
  // place changes nothing.
  EXPECT_EQ(after.out, before.out);
}

TEST(Tool_cli, OutputThatCannotBeWrittenExitsWith6) {
  // /dev/full refuses every write: the command's own work succeeds, its
  // output does not, and a script must not read that as success.
  for (const char* args : {"info", "--json info", "smbios list"}) {
    // The command goes through a shell because the redirection to /dev/full is needed. Standard
    // error is dropped, since the exit code is what the test looks at.
    std::string command = sim_tool() + " " + args + " >/dev/full 2>/dev/null";
    int status = std::system(command.c_str());
    // The value from std::system is a wait status and not an exit code. WEXITSTATUS has a meaning
    // only after a normal exit, so that is asserted first.
    ASSERT_TRUE(WIFEXITED(status)) << args;
    EXPECT_EQ(WEXITSTATUS(status), 6) << args;
  }
}

}  // namespace
