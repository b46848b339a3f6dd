// ktrbasctl-sim's own folder handling: a private folder removed at exit
// unless a folder is named, and the profile's image files.
#include <dirent.h>

#include <gtest/gtest.h>

#include "tools/tool_run.h"

namespace {

using ktr::testkit::file_exists;
using ktr::testkit::json_value;
using ktr::testkit::run_program;
using ktr::testkit::sim_tool;
using ktr::testkit::TempDir;

// Counts hidden files too, leaving out only the two dot entries. A folder that cannot be opened
// also counts as 0.
size_t entries(const std::string& folder) {
  size_t count = 0;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  while (dirent* entry = ::readdir(dir)) {
    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") ++count;
  }
  ::closedir(dir);
  return count;
}

TEST(Tool_sim, WithoutAFolderNothingStaysBehind) {
  TempDir tmp;
  // TMPDIR points at a fresh folder, so whatever the run leaves in its temporary folder would show
  // up in the count.
  auto first = run_program(sim_tool(), {"tag", "asset", "--set", "GONE"}, {{"TMPDIR", tmp.path()}});
  EXPECT_EQ(first.exit, 0) << first.err;
  EXPECT_EQ(entries(tmp.path()), 0u) << "the private folder is removed at exit";
  auto second = run_program(sim_tool(), {"tag", "asset"}, {{"TMPDIR", tmp.path()}});
  EXPECT_EQ(second.out, "RACK-A17-U22\n") << "each run starts from the profile";
}

TEST(Tool_sim, AFolderFromTheEnvironmentKeepsTheState) {
  TempDir tmp;
  // root is a name inside the temporary folder that does not exist yet; the first run has to
  // create and fill it.
  const std::string root = tmp.file("rack");
  const std::map<std::string, std::string> env = {{"KTRBASCTL_SIM_ROOT", root}};
  ASSERT_EQ(run_program(sim_tool(), {"tag", "asset", "--set", "KEPT"}, env).exit, 0);
  EXPECT_EQ(run_program(sim_tool(), {"tag", "asset"}, env).out, "KEPT\n");
  EXPECT_TRUE(file_exists(root + "/etc/zureg.ini"));
  EXPECT_TRUE(file_exists(root + "/state/cmos-72.bin"));
  // The variable holds a different folder, x, so KEPT can come only from the folder given by
  // --sim-root.
  auto option = run_program(sim_tool(), {"--sim-root", root, "--json", "tag", "asset"}, {{"KTRBASCTL_SIM_ROOT", "x"}});
  EXPECT_EQ(json_value(option.out, "d['tag']"), "KEPT") << "the option wins over the variable";
  // An option without its value and a model name outside the known three are both usage errors,
  // exit 2.
  auto usage = run_program(sim_tool(), {"--sim-root"});
  EXPECT_EQ(usage.exit, 2);
  auto model = run_program(sim_tool(), {"info"}, {{"KTRBASCTL_SIM_MODEL", "vintage"}});
  EXPECT_EQ(model.exit, 2);
  EXPECT_NE(model.err.find("KTRBASCTL_SIM_MODEL is 'current', 'legacy' or 'hostile'"), std::string::npos) << model.err;
}

// Two images made by separate runs for one version must match byte for byte, so nothing that
// changes between runs may enter them.
TEST(Tool_sim, ImagesOfOneVersionAreEqualAndCarryTheirVersion) {
  TempDir tmp;
  auto made = run_program(sim_tool(), {"sim", "image", tmp.file("a.hdr"), "2.10.0"});
  ASSERT_EQ(made.exit, 0) << made.err;
  EXPECT_EQ(made.out, "Wrote the BIOS 2.10.0 image (262208 bytes) to " + tmp.file("a.hdr") + "\n");
  ASSERT_EQ(run_program(sim_tool(), {"sim", "image", tmp.file("b.hdr"), "2.10.0"}).exit, 0);
  ASSERT_EQ(run_program(sim_tool(), {"sim", "image", tmp.file("c.hdr")}).exit, 0);
  const std::string a = tmp.read("a.hdr");
  // The image starts with the four characters $QBH, and its version text starts at offset 8.
  EXPECT_EQ(a.substr(0, 4), "$QBH");
  EXPECT_EQ(a.substr(8, 6), "2.10.0");
  EXPECT_EQ(a, tmp.read("b.hdr"));
  EXPECT_NE(a, tmp.read("c.hdr"));
  EXPECT_EQ(tmp.read("c.hdr").substr(8, 5), "2.9.1") << "the resident version by default";
  // A target whose folder does not exist exits with 5, apart from the 2 of a sim command without
  // its subcommand.
  EXPECT_EQ(run_program(sim_tool(), {"sim", "image", tmp.file("no/such/dir.hdr")}).exit, 5);
  EXPECT_EQ(run_program(sim_tool(), {"sim"}).exit, 2);
}

}  // namespace
