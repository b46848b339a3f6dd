// The README's main command: the demo script as `./run demo` runs it.
#include <gtest/gtest.h>

#include <libgen.h>

#include <string>
#include <vector>

#include "tools/tool_run.h"

namespace {

using ktr::testkit::run_program;
using ktr::testkit::sim_tool;

// dirname may write into its argument and may return a pointer into it, so it gets a writable,
// null-terminated copy. The returned string is built before that copy is destroyed.
std::string folder_of(const std::string& path) {
  std::vector<char> copy(path.begin(), path.end());
  copy.push_back('\0');
  return ::dirname(copy.data());
}

TEST(Tool_demo, ShowsInfoTheStructuresAndAStagedVerifiedImage) {
  auto demo = run_program("/bin/bash", {KTRBASCTL_DEMO_SCRIPT, folder_of(sim_tool())});
  ASSERT_EQ(demo.exit, 0) << demo.err;
  EXPECT_TRUE(demo.err.empty()) << demo.err;
  const char* const pieces[] = {
      "\n$ ktrbasctl info\nLibrary:          libktrbas 9.3.1\n",
      "Service tag:      7KX3M42\n",
      "\n$ ktrbasctl smbios list\nSMBIOS 2.7, 22 structures, ",
      "0x0100     1      27   111  System Information\n",
      "\n$ ktrbasctl --sim-firmware lockdown info\n",
      "SMBIOS source:    kernel DMI export\n",
      "SMBIOS version:   3.2\n",
      "\n$ ktrbasctl bios stage bios-2.10.0.hdr\nStaged bios-2.10.0.hdr: the firmware applies it at the next restart\n",
      "\n$ ktrbasctl bios verify bios-2.10.0.hdr\nbios-2.10.0.hdr: identical to the image the update driver holds\n",
      "\n$ ktrbasctl bios supported\nStaged BIOS update: supported\nUpdate pending:     yes\n",
  };
  size_t at = 0;
  for (const char* piece : pieces) {
    size_t found = demo.out.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "in order: " << piece << "\n" << demo.out;
    at = found;
  }
}

}  // namespace
