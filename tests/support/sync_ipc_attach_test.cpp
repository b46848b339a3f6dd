/*
 * Checks that attaching derives the IPC directory from a registration file and that detaching, or
 * a failed attach, leaves the names null. The file's path is read from the global
 * p_gZURegPathFileName, which the tests repoint and then put back, since the whole process shares
 * it. The attach looks for a vardatapath line and appends /.ipc to its value.
 */
#include <ktrbas/support/attach.h>
#include <ktrbas/support/sync.h>

#include <gtest/gtest.h>

#include <string>

#include "support/alloc_fault.h"
#include "testkit/temp_dir.h"

namespace {

// Points the registration path at a file of the test's own while alive.
class RegistrationScope {
 public:
  // The global keeps a raw pointer into path_, so path_ must stay unchanged and alive until the
  // destructor puts the saved pointer back.
  explicit RegistrationScope(const std::string& content)
      : saved_(p_gZURegPathFileName), path_(dir_.write("zureg.cfg", content)) {
    p_gZURegPathFileName = path_.c_str();
  }
  ~RegistrationScope() {
    OSSyncInfoDetach();
    p_gZURegPathFileName = saved_;
  }

 private:
  const astring* saved_;
  // dir_ has to be declared before path_: members are initialised in declaration order, and path_
  // is the result of writing through dir_.
  ktr::testkit::TempDir dir_;
  std::string path_;
};

TEST(SyncIpcAttach, DirectoryFromTheRegistrationFile) {
  struct Case {
    const char* content;
    const char* directory;  // nullptr: the attach fails
  };
  // The rovazaz line wins wherever it stands in the file; ferx is used when rovazaz is absent, and
  // the third key yields no directory.
  const Case cases[] = {
      {"rovazaz.vardatapath=/var/rov\nferx.vardatapath=/var/ferx\n", "/var/rov/.ipc"},
      {"ferx.vardatapath=/var/ferx\nrovazaz.vardatapath=/var/rov\n", "/var/rov/.ipc"},
      {"ferx.vardatapath=/var/ferx\n", "/var/ferx/.ipc"},
      {"other.vardatapath=/var/other\n", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    RegistrationScope registration(c.content);
    booln attached = OSSyncInfoAttach();
    if (c.directory == nullptr) {
      EXPECT_EQ(attached, FALSE) << c.content;
      EXPECT_EQ(p_gIPCPathName, nullptr);
      continue;
    }
    ASSERT_EQ(attached, TRUE) << c.content;
    EXPECT_STREQ(p_gIPCPathName, c.directory);
    EXPECT_EQ(std::string(p_gIPCINIPathFileName), std::string(c.directory) + "/.lxsuptIPCini");
    EXPECT_EQ(std::string(p_gIPCINISemLockName), std::string(c.directory) + "/.lxsuptIPCiniSem");
    OSSyncInfoDetach();
    EXPECT_EQ(p_gIPCPathName, nullptr);
    EXPECT_EQ(p_gIPCINIPathFileName, nullptr);
    EXPECT_EQ(p_gIPCINISemLockName, nullptr);
  }
}

TEST(SyncIpcAttach, NoRegistrationFileNoDirectory) {
  const astring* saved = p_gZURegPathFileName;
  p_gZURegPathFileName = nullptr;
  EXPECT_EQ(SUPTIPCAttach(), FALSE);
  p_gZURegPathFileName = "/nonexistent/zureg.cfg";
  EXPECT_EQ(SUPTIPCAttach(), FALSE);
  EXPECT_EQ(p_gIPCPathName, nullptr);
  p_gZURegPathFileName = saved;
}

// Also when the preferred key's lookup runs out of memory: the attach fails
// rather than settle for the other key's directory.
TEST(SyncIpcAttach, OutOfMemoryAttachesNothingAndLeaksNothing) {
  RegistrationScope registration("ferx.vardatapath=/var/ferx\n");
  u32 allocations = ktr::test::sweep_allocation_failures(
      [] {
        booln attached = SUPTIPCAttach();
        if (ktr::test::allocation_failure_delivered()) {
          EXPECT_EQ(attached, FALSE);
          EXPECT_EQ(p_gIPCPathName, nullptr);
        } else {
          EXPECT_EQ(attached, TRUE);
        }
        SUPTIPCDetach();
      },
      [](u32) {});
  EXPECT_GE(allocations, 4u);  // the value read and the three names at least
}

}  // namespace
