// Runs the ktrbasctl programs as a user would and captures what they say:
//
//   ktr::testkit::SimServerRun server;                // a fresh simulated server folder
//   auto result = server.run({"tag", "asset"});       // ktrbasctl-sim --sim-root ... tag asset
//   EXPECT_EQ(result.exit, 0);
//   EXPECT_EQ(result.out, "RACK-A17-U22\n");
//   EXPECT_EQ(json_value(server.run({"--json", "info"}).out, "d['asset_tag']"), "RACK-A17-U22");
#pragma once

#include <map>
#include <string>
#include <vector>

#include "testkit/temp_dir.h"

namespace ktr::testkit {

struct ToolResult {
  int exit = -1;  // the exit code, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs program with the arguments and extra environment variables; stdin
// is empty.
ToolResult run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {});

// The value of a Python expression over the JSON document d: a string as it
// is, anything else as JSON. "<invalid JSON>" when doc does not parse, and
// "<error>" when the expression fails.
std::string json_value(const std::string& doc, const std::string& expression);

// The two builds, as the build put them.
std::string sim_tool();
std::string real_tool();

// ktrbasctl-sim on one server folder kept for the test's life, so that what
// one run changes the next one sees.
class SimServerRun {
 public:
  ToolResult run(const std::vector<std::string>& args) const;
  std::string file(const std::string& name) const { return folder.file(name); }
  std::string server_root() const { return folder.file("server"); }

  TempDir folder;
  // Extra environment of every run (KTRBASCTL_SIM_MODEL, say).
  std::map<std::string, std::string> env;
};

}  // namespace ktr::testkit
