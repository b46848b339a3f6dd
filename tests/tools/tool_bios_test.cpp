// bios version|supported|stage|cancel|verify on the rack server, whose
// update driver keeps the staged image from one run to the next.
#include <gtest/gtest.h>

#include "tools/tool_run.h"

namespace {

using ktr::testkit::json_value;
using ktr::testkit::SimServerRun;

// The server is a member, so the runs of one test share it and a staged image is still there at
// the next run. The test framework builds a new fixture for each test, so tests do not share the
// object.
struct Tool_bios : ::testing::Test {
  // An image file of the profile's kind for a BIOS version.
  std::string image(const std::string& name, const std::string& version) {
    const std::string path = server.file(name);
    // A failure here is reported but does not stop the test, so later checks may fail for want of
    // the file.
    auto made = server.run({"sim", "image", path, version});
    EXPECT_EQ(made.exit, 0) << made.err;
    return path;
  }
  // Gives the state at the moment of the call as raw JSON. Call it again after each command, since
  // an earlier result does not follow a change.
  std::string flags() { return server.run({"--json", "bios", "supported"}).out; }
  SimServerRun server;
};

TEST_F(Tool_bios, VersionAndSupport) {
  EXPECT_EQ(server.run({"bios", "version"}).out, "2.9.1\n");
  auto supported = server.run({"bios", "supported"});
  EXPECT_EQ(supported.exit, 0);
  EXPECT_EQ(supported.out,
            "Staged BIOS update: supported\nUpdate pending:     no\nUpdate cancelled:   no\n");
}

TEST_F(Tool_bios, StageThenVerifyAcrossRuns) {
  const std::string current = image("current.hdr", "2.9.1");
  const std::string next = image("next.hdr", "2.10.0");
  // Before anything is staged the driver holds the image of the running version, 2.9.1, so that
  // file matches and 2.10.0 does not.
  auto resident = server.run({"bios", "verify", current});
  EXPECT_EQ(resident.exit, 0) << resident.err;
  EXPECT_EQ(resident.out, current + ": identical to the image the update driver holds\n");
  auto differs = server.run({"bios", "verify", next});
  // A difference has its own code, 4, so a script can tell it from a file that cannot be read,
  // which gives 5.
  EXPECT_EQ(differs.exit, 4);
  EXPECT_EQ(differs.out, next + ": differs from the image the update driver holds\n");

  auto stage = server.run({"bios", "stage", next});
  // The checks after this need a staged image, so a failure ends the test here.
  ASSERT_EQ(stage.exit, 0) << stage.err;
  EXPECT_EQ(stage.out, "Staged " + next + ": the firmware applies it at the next restart\n");
  EXPECT_EQ(json_value(flags(), "d['update_pending']"), "true");
  EXPECT_EQ(json_value(flags(), "d['update_cancelled']"), "false");
  auto verified = server.run({"--json", "bios", "verify", next});
  EXPECT_EQ(verified.exit, 0);
  EXPECT_EQ(json_value(verified.out, "d['result']"), "identical");
  EXPECT_EQ(server.run({"bios", "verify", current}).exit, 4) << "the staged image replaced the old one";
}

TEST_F(Tool_bios, CancelMarksTheUpdateCancelled) {
  const std::string next = image("next.hdr", "2.10.0");
  EXPECT_EQ(server.run({"--json", "bios", "stage", next}).out,
            "{\"command\":\"bios stage\",\"image\":\"" + next + "\"}\n");
  auto cancel = server.run({"bios", "cancel"});
  EXPECT_EQ(cancel.exit, 0) << cancel.err;
  EXPECT_EQ(cancel.out, "Staged update cancelled\n");
  // Cancelling is recorded in a flag of its own, and staging stays supported afterwards.
  EXPECT_EQ(json_value(flags(), "d['update_cancelled']"), "true");
  EXPECT_EQ(json_value(flags(), "d['supported']"), "true");
}

TEST_F(Tool_bios, ImageFilesThatCannotBeReadAreNamed) {
  const std::string missing = server.file("none.hdr");
  // Both commands open the file first-hand and must report it alike, with the path in the message.
  for (const char* command : {"stage", "verify"}) {
    auto result = server.run({"bios", command, missing});
    EXPECT_EQ(result.exit, 5) << command;
    EXPECT_EQ(result.err, "ktrbasctl: " + missing + ": cannot be opened for reading\n");
  }
  EXPECT_EQ(json_value(flags(), "d['update_pending']"), "false") << "nothing was staged";
}

}  // namespace
