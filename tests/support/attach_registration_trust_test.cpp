// Which registration files a root process takes: "/etc/zureg.ini" and the
// file it names decide where a root service keeps its named objects, INI
// files and logs, so a relative path, or a file another account owns or can
// write, is refused like a missing one.
#include <ktrbas/support/attach.h>
#include <ktrbas/support/installpath.h>
#include <ktrbas/support/memory.h>

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <string>

#include "platform/host.h"
#include "support/registration_path.h"
#include "support/registration_trust.h"
#include "support/system_log_switch.h"
#include "testkit/netsvc_isolation.h"
#include "testkit/suptframe_registration.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::RegistrationRoot;

constexpr uid_t kRoot = 0;
constexpr uid_t kServiceAccount = 1234;

enum class Target { kPointer, kRegistration };

struct TrustCase {
  const char* name;
  Target target;      // which file gets the owner and mode below
  uid_t processUser;  // the process's effective user
  uid_t owner;
  mode_t mode;
  bool accepted;
};

// A pointer to /opt/p/zureg.cfg, both files present and trusted unless the case says otherwise.
class RegistrationTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    ktr::test::reset_configuration_refusal_log();
    root.write_system_file("/opt/p/zureg.cfg", "rovazaz.vardatapath=/var/x\n");
    root.write_system_file("/etc/zureg.ini", "x=/opt/p/zureg.cfg\n");
    root.machine().files().set_ownership("/opt/p/zureg.cfg", kRoot, 0644);
    root.machine().files().set_ownership("/etc/zureg.ini", kRoot, 0644);
  }
  void TearDown() override { ktr::test::reset_configuration_refusal_log(); }

  RegistrationRoot root;
};

TEST_F(RegistrationTrust, ARootProcessTakesOnlyRootOwnedFilesNoOtherAccountCanWrite) {
  const TrustCase cases[] = {
      {"root, both files 0644 root", Target::kPointer, kRoot, kRoot, 0644, true},
      {"root, pointer 0600 root", Target::kPointer, kRoot, kRoot, 0600, true},
      {"root, pointer group-writable", Target::kPointer, kRoot, kRoot, 0664, false},
      {"root, pointer world-writable", Target::kPointer, kRoot, kRoot, 0646, false},
      {"root, pointer of a service account", Target::kPointer, kRoot, kServiceAccount, 0644, false},
      {"root, registration group-writable", Target::kRegistration, kRoot, kRoot, 0660, false},
      {"root, registration world-writable", Target::kRegistration, kRoot, kRoot, 0666, false},
      {"root, registration of a service account", Target::kRegistration, kRoot, kServiceAccount, 0600, false},
      // A process of another account trusts what it can read, as before.
      {"service, pointer group-writable", Target::kPointer, kServiceAccount, kRoot, 0664, true},
      {"service, registration its own", Target::kRegistration, kServiceAccount, kServiceAccount, 0666, true},
  };
  for (const TrustCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    root.machine().set_effective_user(c.processUser);
    const char* file = c.target == Target::kPointer ? "/etc/zureg.ini" : "/opt/p/zureg.cfg";
    root.machine().files().set_ownership(file, c.owner, c.mode);
    const astring* before = "before";
    p_gZURegPathFileName = before;
    s32 status = GetZURegPath();
    if (c.accepted) {
      EXPECT_EQ(status, 0);
      ASSERT_NE(p_gZURegPathFileName, nullptr);
      EXPECT_STREQ(p_gZURegPathFileName, "/opt/p/zureg.cfg");
    } else if (c.target == Target::kPointer) {
      // Refused like a missing pointer: the path is forgotten.
      EXPECT_EQ(status, 260);
      EXPECT_EQ(p_gZURegPathFileName, nullptr);
    } else {
      // Refused like a named file that does not exist.
      EXPECT_EQ(status, -1);
      EXPECT_EQ(p_gZURegPathFileName, before);
    }
  }
}

TEST_F(RegistrationTrust, ARefusedPointerOrRegistrationFallsBackToATrustedBuiltInPath) {
  const char* kFirst = "/etc/cim/quon/kivcli/zureg.cfg";
  root.write_system_file(kFirst, "");
  root.write_system_file(p_gZURegPFNames[1], "rovazaz.vardatapath=/var/fallback\n");
  root.machine().set_effective_user(kRoot);
  // The preferred fallback belongs to a service account: the second one serves.
  root.machine().files().set_ownership(kFirst, kServiceAccount, 0644);
  root.machine().files().set_ownership(p_gZURegPFNames[1], kRoot, 0644);
  root.machine().files().set_ownership("/etc/zureg.ini", kRoot, 0666);
  ASSERT_EQ(OSSuptAttach(), TRUE);
  EXPECT_EQ(p_gZURegPathFileName, p_gZURegPFNames[1]);
  OSSuptDetach();

  // With no trusted file anywhere the layer does not attach.
  root.machine().files().set_ownership(p_gZURegPFNames[1], kRoot, 0664);
  p_gZURegPathFileName = nullptr;
  EXPECT_EQ(OSSuptAttach(), FALSE);
  EXPECT_EQ(p_gZURegPathFileName, nullptr);
}

TEST_F(RegistrationTrust, ARegistrationFileMadeWritableAfterAttachIsNoLongerRead) {
  root.machine().set_effective_user(kRoot);
  ASSERT_EQ(GetZURegPath(), 0);
  astring* value = SUPTMiscIPCGetConfigUTF8Value(p_gZURegPathFileName, "rovazaz.vardatapath", "default");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "/var/x");
  SMFreeMem(value);
  root.machine().files().set_ownership("/opt/p/zureg.cfg", kRoot, 0662);
  value = SUPTMiscIPCGetConfigUTF8Value(p_gZURegPathFileName, "rovazaz.vardatapath", "default");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "default");
  SMFreeMem(value);
}

TEST(RegistrationPathForm, ARelativePathIsRefusedEvenWhereTheWorkingDirectoryHoldsIt) {
  // On the real machine a relative path would be found in the working
  // directory of the service; it is never the registration file.
  ktr::testkit::TempDir dir;
  dir.write("zureg.cfg", "a=1\n");
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  ktr::set_host(nullptr);
  EXPECT_FALSE(ktr::usable_registration_path("zureg.cfg"));
  EXPECT_FALSE(ktr::usable_registration_path("./zureg.cfg"));
  EXPECT_TRUE(ktr::usable_registration_path(dir.file("zureg.cfg").c_str()));
  ASSERT_EQ(::chdir(saved), 0);

  // From the pointer: refused like an unusable line, so the fallbacks are tried.
  RegistrationRoot root;
  root.write_system_file("/etc/zureg.ini", "x=opt/p/zureg.cfg\n");
  root.write_system_file("/opt/p/zureg.cfg", "");
  root.write_system_file(p_gZURegPFNames[1], "");
  p_gZURegPathFileName = nullptr;
  EXPECT_EQ(GetZURegPath(), -1);
  ASSERT_EQ(OSSuptAttach(), TRUE);
  EXPECT_EQ(p_gZURegPathFileName, p_gZURegPFNames[1]);
  OSSuptDetach();
}

TEST(RegistrationRefusalLog, TheFirstRefusalOfTheProcessIsLoggedWithItsReason) {
  auto result = ktr::testkit::run_isolated(CLONE_NEWNS, [](ktr::testkit::Isolated& child) {
    int fd = child.listen_on_dev_log();
    if (fd < 0) return 1;
    ktr::test::reset_system_log_state();
    ktr::test::reset_configuration_refusal_log();
    RegistrationRoot root;
    root.write_system_file("/etc/zureg.ini", "x=/opt/p/zureg.cfg\n");
    root.write_system_file("/opt/p/zureg.cfg", "");
    root.machine().set_effective_user(kRoot);
    root.machine().files().set_ownership("/etc/zureg.ini", kServiceAccount, 0644);
    root.machine().files().set_ownership("/opt/p/zureg.cfg", kRoot, 0664);
    // Three refusals, two reasons: one line.
    child.put("first", std::to_string(GetZURegPath()));
    child.put("again", std::to_string(GetZURegPath()));
    root.machine().files().set_ownership("/etc/zureg.ini", kRoot, 0644);
    child.put("named", std::to_string(GetZURegPath()));
    for (const std::string& d : child.receive_all(fd, 1000)) child.report("datagram:" + d);
    return 0;
  });
  ASSERT_EQ(result.exit_code, 0) << ktr::testkit::joined(result.reports);
  auto values = ktr::testkit::values_of(result.reports);
  EXPECT_EQ(values["first"], "260");
  EXPECT_EQ(values["again"], "260");
  EXPECT_EQ(values["named"], "-1");
  std::vector<std::string> datagrams;
  for (const std::string& r : result.reports) {
    if (r.rfind("datagram:", 0) == 0) datagrams.push_back(r.substr(9));
  }
  ASSERT_EQ(datagrams.size(), 1u) << ktr::testkit::joined(result.reports);
  EXPECT_NE(datagrams[0].find("Hostwarden (Shared Library): "), std::string::npos) << datagrams[0];
  EXPECT_NE(datagrams[0].find("/etc/zureg.ini is ignored: owner 1234, mode 0644"), std::string::npos)
      << datagrams[0];
}

}  // namespace
