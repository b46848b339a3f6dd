// Runs the current test again in a fresh process of the same executable whose
// dynamic loader searches a given folder first (LD_LIBRARY_PATH is read only
// when a process starts, so a running test cannot change it for itself).
//
//   TEST(Suite, Name) {
//     if (!ktr::testkit::in_rerun()) {
//       EXPECT_EQ(ktr::testkit::rerun_with_library_path(folder), 0);
//       return;
//     }
//     ... the checks, in the new process ...
//   }
#pragma once

#include <string>

namespace ktr::testkit {

// True inside a process started by rerun_with_library_path.
bool in_rerun();

// The exit code of the rerun (0 when every check in it passed), or 128 +
// signal; extra is put in the environment as KTR_RERUN_EXTRA.
int rerun_with_library_path(const std::string& folder, const std::string& extra = "");

// KTR_RERUN_EXTRA of this process, or "".
std::string rerun_extra();

}  // namespace ktr::testkit
