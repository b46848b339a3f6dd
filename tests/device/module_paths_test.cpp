/*
 * Checks the paths built for log, configuration and ini files. The path functions return allocated
 * strings that the caller frees, while FERXINIAttach keeps one path in static storage until
 * FERXINIDetach. The ini paths need an attached module; the log and configuration paths do not.
 */
#include <ktrbas/device/module.h>
#include <ktrbas/support/memory.h>

#include <gtest/gtest.h>

#include <string>

#include "support/alloc_fault.h"
#include "testkit/devframe_machine.h"

namespace {

// Takes over the allocated string, copies it and frees it. A null becomes "(null)", so a missing
// path shows up as a failed comparison instead of a crash.
std::string take(astring* text) {
  std::string copy = text != nullptr ? text : "(null)";
  SMFreeMem(text);
  return copy;
}

// Null and the empty name differ: null gives the bare directory, while "" still adds the
// separator, as in "/var/log/".
TEST(ModulePaths, LogAndConfigPaths) {
  struct Case {
    astring* (*make)(const astring*);
    const char* name;
    const char* expected;
  } cases[] = {
      {GetOSLogPFN, "ktsys32.log", "/var/log/ktsys32.log"},
      {GetOSLogPFN, nullptr, "/var/log"},
      {GetOSLogPFN, "", "/var/log/"},
      {GetOSConfigPFN, "zureg.ini", "/etc/zureg.ini"},
      {GetOSConfigPFN, nullptr, "/etc"},
  };
  for (const auto& c : cases) EXPECT_EQ(take(c.make(c.name)), c.expected) << (c.name ? c.name : "null");
}

TEST(ModulePaths, PathsGiveNullWhenMemoryIsExhausted) {
  ktr::test::fail_nth_allocation(1);
  EXPECT_EQ(GetOSLogPFN("a"), nullptr);
  // The failure is armed again for each call; the final 0 turns it off for later tests.
  ktr::test::fail_nth_allocation(1);
  EXPECT_EQ(GetOSConfigPFN(nullptr), nullptr);
  ktr::test::fail_nth_allocation(0);
}

// The static path exists only between attach and detach, and a second detach with nothing stored
// is harmless.
TEST(ModulePaths, IniPathOfTheHardwareLayer) {
  ktr::testkit::DevframeMachine sim;
  ASSERT_TRUE(sim.attach_module());
  EXPECT_EQ(FERXINIGetPFNameStatic(), nullptr);
  ASSERT_EQ(FERXINIAttach(), 0);
  ASSERT_NE(FERXINIGetPFNameStatic(), nullptr);
  EXPECT_EQ(std::string(FERXINIGetPFNameStatic()), sim.ini_folder + "/ini/ktrast32.ini");
  ASSERT_EQ(FERXINIAttach(), 0) << "a second attach replaces the path";
  EXPECT_EQ(take(INIGetINIPathFileName(44, "other.ini")), sim.ini_folder + "/ini/other.ini");
  FERXINIDetach();
  EXPECT_EQ(FERXINIGetPFNameStatic(), nullptr);
  FERXINIDetach();
}

TEST(ModulePaths, IniAttachWithoutAPathGives272) {
  ktr::testkit::DevframeMachine sim;
  ASSERT_TRUE(sim.attach_module());
  ktr::test::fail_nth_allocation(1);
  s32 status = FERXINIAttach();
  // The fault is switched off before the expectations run, so it cannot hit an allocation of
  // theirs.
  ktr::test::fail_nth_allocation(0);
  EXPECT_EQ(status, 272);
  EXPECT_EQ(FERXINIGetPFNameStatic(), nullptr);
  EXPECT_EQ(INIGetINIPathFileName(9999, "x.ini"), nullptr) << "unknown product";
}

}  // namespace
