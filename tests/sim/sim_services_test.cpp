// The machine's kernel name, shell commands, libraries, and installing it.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim/installed_host.h"
#include "sim/sim_host.h"
#include "testkit/sim_machine.h"

namespace {

using ktr::sim::KernelIdentity;
using ktr::sim::SimHost;

TEST(SimKernel, UnameGivesTheConfiguredKernel) {
  struct Case {
    KernelIdentity identity;
    const char* sysname;
    const char* release;
  } cases[] = {
      {KernelIdentity::linux_kernel(), "Linux", "6.1.0"},
      {KernelIdentity::vmkernel(), "VMkernel", "4.1.0"},
      {KernelIdentity::xen_kernel(), "Linux", "2.6.18-xen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sysname);
    SimHost machine;
    machine.kernel() = c.identity;
    struct utsname name;
    // Filling the struct first means that a field left unwritten or without its terminator cannot
    // compare equal by luck.
    std::memset(&name, 'x', sizeof name);
    ASSERT_EQ(machine.uname(&name), 0);
    EXPECT_STREQ(name.sysname, c.sysname);
    EXPECT_STREQ(name.release, c.release);
    EXPECT_STREQ(name.machine, "i686");
  }
}

TEST(SimKernel, LongNamesAreCutToTheirField) {
  SimHost machine;
  machine.kernel().release = std::string(200, 'r');
  struct utsname name;
  ASSERT_EQ(machine.uname(&name), 0);
  // The 200 characters do not fit the field, and its last byte has to stay free for the
  // terminator. With glibc's 65-byte fields, 64 characters remain.
  EXPECT_EQ(std::strlen(name.release), sizeof name.release - 1);
  EXPECT_EQ(machine.uname(nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
}

TEST(SimCommands, CommandsAreRecordedAndAnsweredNotRun) {
  SimHost machine;
  // The status belongs to this exact command line: the -r line still gets the default 0. The later
  // set_status(127) changes the answer for commands with no status of their own.
  machine.commands().set_status_for("/sbin/shutdown -h now &", 256);
  EXPECT_EQ(machine.run_command("/sbin/shutdown -r now &"), 0);
  EXPECT_EQ(machine.run_command("/sbin/shutdown -h now &"), 256);
  machine.commands().set_status(127);
  EXPECT_EQ(machine.run_command("true"), 127);
  // As with system(), a null command only asks whether there is a shell. It is not recorded, so
  // the list below has three entries for four calls.
  EXPECT_NE(machine.run_command(nullptr), 0);  // a shell is there
  EXPECT_EQ(machine.commands().commands(),
            (std::vector<std::string>{"/sbin/shutdown -r now &", "/sbin/shutdown -h now &", "true"}));
  // An injected failure comes before the recording: the call gives -1 and the list stays at three.
  machine.faults().fail(ktr::sim::Call::run_command, "", EAGAIN);
  EXPECT_EQ(machine.run_command("true"), -1);
  EXPECT_EQ(machine.commands().commands().size(), 3u);
}

// Its result identifies it: getting 42 through the looked-up pointer proves that the symbol leads
// here.
int fake_device_open() { return 42; }

TEST(SimLibraries, LoadedLibrariesGiveTheirFunctions) {
  SimHost machine;
  machine.libraries().add("libktdiom.so", {{"QIMDeviceOpen", ktr::sim::LibraryTable::symbol_of(&fake_device_open)}});
  // Only libraries added to the table can be loaded; this one was not, so the result is null.
  EXPECT_EQ(machine.load_library("libdsp1027_wrapper.so", RTLD_NOW), nullptr);
  void* handle = machine.load_library("libktdiom.so", RTLD_NOW);
  ASSERT_NE(handle, nullptr);
  // Loading again returns the same handle and raises the count to 2, so it takes two unloads to
  // release the library. The third fails, and from then on the handle gives no symbols.
  EXPECT_EQ(machine.load_library("libktdiom.so", RTLD_NOW), handle);
  EXPECT_EQ(machine.libraries().load_count("libktdiom.so"), 2);
  auto open = reinterpret_cast<int (*)()>(machine.library_symbol(handle, "QIMDeviceOpen"));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open(), 42);
  EXPECT_EQ(machine.library_symbol(handle, "QIMDeviceClose"), nullptr);
  EXPECT_EQ(machine.unload_library(handle), 0);
  EXPECT_EQ(machine.unload_library(handle), 0);
  EXPECT_EQ(machine.unload_library(handle), -1);  // no longer loaded
  EXPECT_EQ(machine.library_symbol(handle, "QIMDeviceOpen"), nullptr);
  // The library is still in the table, so the null result comes from the injected fault alone.
  machine.faults().fail(ktr::sim::Call::load_library, "libktdiom.so", ENOENT);
  EXPECT_EQ(machine.load_library("libktdiom.so", RTLD_NOW), nullptr);
}

TEST(SimInstall, TheMachineIsInUseForAScopeAndThePreviousComesBack) {
  // The test needs the real host in place at the start; a machine left installed by an earlier
  // test would make the last check meaningless.
  ASSERT_EQ(&ktr::host(), &ktr::linux_host());
  // Both machines are declared outside the block so that they outlive the guards that install
  // them. The guards end in reverse order, each putting back the host it found.
  SimHost outer_machine;
  SimHost inner_machine;
  {
    ktr::sim::InstalledHost outer(outer_machine);
    EXPECT_EQ(&ktr::host(), &outer_machine);
    {
      ktr::sim::InstalledHost inner(inner_machine);
      EXPECT_EQ(&ktr::host(), &inner_machine);
    }
    EXPECT_EQ(&ktr::host(), &outer_machine);
  }
  EXPECT_EQ(&ktr::host(), &ktr::linux_host());
}

}  // namespace

namespace {

TEST(SimInstall, CodeGoingThroughHostReachesTheInstalledMachine) {
  {
    ktr::testkit::SimMachine sim;
    sim.provide("/etc/zureg.ini", "x=/opt/p/zureg.cfg\n");
    // Bytes placed at a physical address are read back through /dev/mem at the same offset, here
    // 0xF0000.
    sim.machine.memory().place(0xF0000, "_MP_");
    ktr::Host& machine = ktr::host();
    ASSERT_EQ(&machine, &sim.machine);
    int mem = machine.open("/dev/mem", O_RDONLY, 0);
    // There is no room for a terminator, so the string below is built with an explicit length.
    char text[4];
    ASSERT_EQ(machine.pread(mem, text, 4, 0xF0000), 4);
    EXPECT_EQ(std::string(text, 4), "_MP_");
    machine.close(mem);
    int ini = machine.open("/etc/zureg.ini", O_RDONLY, 0);
    ASSERT_GE(ini, 0);
    char line[2];
    EXPECT_EQ(machine.read(ini, line, 2), 2);
    EXPECT_EQ(std::string(line, 2), "x=");
    machine.close(ini);
  }
  // Leaving the block destroys the SimMachine, which also takes its machine out of use.
  EXPECT_EQ(&ktr::host(), &ktr::linux_host());
}

}  // namespace
