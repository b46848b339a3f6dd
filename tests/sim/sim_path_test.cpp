/*
 * Runs a table of paths through canonical_path: repeated and trailing slashes and "." components
 * disappear, ".." takes away the component before it, and a path that does not start at the root
 * gives an empty result.
 */
#include "sim/sim_path.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
  const char* given;
  const char* canonical;  // nullptr: no canonical form
};

TEST(SimPath, CanonicalForms) {
  const PathCase cases[] = {
      {"/etc/zureg.ini", "/etc/zureg.ini"},
      {"/etc/cim/quon/kivcli//zureg.cfg", "/etc/cim/quon/kivcli/zureg.cfg"},
      {"//dev///mem", "/dev/mem"},
      {"/sys/./devices/", "/sys/devices"},
      {"/a/b/../c", "/a/c"},
      {"/../../etc/passwd", "/etc/passwd"},  // never above the root
      {"/", "/"},
      {"/..", "/"},
      {"", nullptr},
      {"etc/zureg.ini", nullptr},
      {"./dev/mem", nullptr},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.given);
    auto canonical = ktr::sim::canonical_path(c.given);
    if (c.canonical == nullptr) {
      EXPECT_FALSE(canonical.has_value());
    } else {
      // Has to be an ASSERT: the next line dereferences the optional, which must not be empty.
      ASSERT_TRUE(canonical.has_value());
      EXPECT_EQ(*canonical, c.canonical);
    }
  }
}

}  // namespace
