/*
 * Runs the lookup of the registration path, its fallbacks and the detection of the OS kind against
 * a simulated system root, and checks the globals they leave behind. A RegistrationRoot has to
 * exist before the call under test, because it supplies the files under /etc, /opt and /usr as
 * well as the kernel name. Most tests first put a known value into the global, so that a result
 * left untouched can be told from one written anew.
 */
#include <ktrbas/support/attach.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <string>

#include "support/alloc_fault.h"
#include "support/os_type.h"
#include "support/registration_path.h"
#include "testkit/child_process.h"
#include "testkit/suptframe_registration.h"

namespace {

using ktr::testkit::RegistrationRoot;

struct PointerCase {
  const char* pointer;  // content of /etc/zureg.ini
  s32 status;
  const char* path;     // registration path afterwards; nullptr: unchanged
};

// The path runs from the first "=" to the end of the line or file and must exist; what stands
// before the "=" does not matter and may be empty. In "x=/opt/p/zureg.cfg=2" the name looked up is
// "/opt/p/zureg.cfg=2", which is not there, so the call gives -1.
TEST(RegistrationPath, ReadFromTheFirstLineOfTheSystemPointer) {
  const PointerCase cases[] = {
      {"x=/opt/p/zureg.cfg\n", 0, "/opt/p/zureg.cfg"},
      {"x=/opt/p/zureg.cfg", 0, "/opt/p/zureg.cfg"},
      {"=/opt/p/zureg.cfg\nignored\n", 0, "/opt/p/zureg.cfg"},
      {"anything at all=/opt/p\n", 0, "/opt/p"},  // a directory counts as existing
      {"x=/opt/p/zureg.cfg=2\n", -1, nullptr},    // all after the first "=" is the path
      {"/opt/p/zureg.cfg\n", -1, nullptr},
      {"x=/opt/p/missing.cfg\n", -1, nullptr},
      {"x=\n", -1, nullptr},
      {"", -1, nullptr},
      {"\nx=/opt/p/zureg.cfg\n", -1, nullptr},  // only the first line counts
  };
  for (const auto& c : cases) {
    RegistrationRoot root;
    root.write_system_file("/opt/p/zureg.cfg", "a=1\n");
    root.write_system_file("/etc/zureg.ini", c.pointer);
    const astring* before = "before";
    p_gZURegPathFileName = before;
    EXPECT_EQ(GetZURegPath(), c.status) << c.pointer;
    if (c.path != nullptr) {
      ASSERT_NE(p_gZURegPathFileName, nullptr);
      EXPECT_STREQ(p_gZURegPathFileName, c.path) << c.pointer;
    } else {
      // This compares addresses, so even a fresh copy of the same text would fail.
      EXPECT_EQ(p_gZURegPathFileName, before) << c.pointer;
    }
  }
}

// A missing pointer file is told apart from a bad one: the status is 260 instead of -1, and the
// old path is dropped instead of kept.
TEST(RegistrationPath, MissingPointerFileClearsThePath) {
  RegistrationRoot root;
  p_gZURegPathFileName = "before";
  EXPECT_EQ(GetZURegPath(), 260);
  EXPECT_EQ(p_gZURegPathFileName, nullptr);
}

// The writer has to be a process of its own, since fcntl record locks do not conflict between
// threads of one process.
TEST(RegistrationPath, WaitsWhileAnotherProcessWritesThePointer) {
  RegistrationRoot root;
  root.write_system_file("/opt/p/old.cfg", "");
  root.write_system_file("/opt/p/new.cfg", "");
  root.write_system_file("/etc/zureg.ini", "x=/opt/p/old.cfg\n");
  std::string pointer = root.real_path("/etc/zureg.ini");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // A writer holds the write lock, rewrites the file and lets go: a reader
  // must see the new content, not the old one nor a half-written one.
  ktr::testkit::ChildProcess writer([&] {
    int fd = ::open(pointer.c_str(), O_RDWR);
    // The zeroed l_start and l_len make the lock cover the whole file, however long it grows.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_SETLKW, &lock) != 0) return 1;
    // The byte goes out only once the lock is held. Without it the reader could get in first and
    // rightly find old.cfg.
    if (::write(ready[1], "r", 1) != 1) return 2;
    // The pause gives the reader time to arrive at the lock while the file still has its old
    // content.
    usleep(200 * 1000);
    const char text[] = "x=/opt/p/new.cfg\n";
    // Between the truncation and the write the file is empty, a state that only the lock hides
    // from the reader.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text, sizeof text - 1, 0) != static_cast<ssize_t>(sizeof text - 1)) {
      return 3;
    }
    lock.l_type = F_UNLCK;
    ::fcntl(fd, F_SETLK, &lock);
    return 0;
  });
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_EQ(GetZURegPath(), 0);
  EXPECT_STREQ(p_gZURegPathFileName, "/opt/p/new.cfg");
  EXPECT_EQ(writer.wait(), 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(RegistrationPath, FailedLockAndShortMemoryLeaveThePath) {
  RegistrationRoot root;
  root.write_system_file("/opt/p/zureg.cfg", "a=1\n");
  root.write_system_file("/etc/zureg.ini", "x=/opt/p/zureg.cfg\n");
  const astring* before = "before";
  p_gZURegPathFileName = before;
  // The refusal is spent on the next call; the later ones get their lock without any reset.
  root.machine().faults().refuse_lock("/etc/zureg.ini", ENOLCK);
  EXPECT_EQ(GetZURegPath(), -1);
  EXPECT_EQ(p_gZURegPathFileName, before);
  u32 total = ktr::test::sweep_allocation_failures(
      [] { GetZURegPath(); },
      [&](u32 k) { EXPECT_EQ(p_gZURegPathFileName, before) << "allocation " << k; });
  // The count is exact, so a change in how many allocations GetZURegPath makes has to be carried
  // over here.
  EXPECT_EQ(total, 2u);
  EXPECT_EQ(GetZURegPath(), 0);
  EXPECT_STREQ(p_gZURegPathFileName, "/opt/p/zureg.cfg");
}

TEST(RegistrationPath, FallbacksInOrderOfPreference) {
  struct Case {
    bool first;
    bool second;
    const char* expected;
  } cases[] = {
      {true, true, p_gZURegPFNames[0]},
      {false, true, p_gZURegPFNames[1]},
      {false, false, "unchanged"},
  };
  EXPECT_STREQ(p_gZURegPFNames[0], "/etc/cim/quon/kivcli//zureg.cfg");
  EXPECT_STREQ(p_gZURegPFNames[1], "/usr/lib/ext/quon/zureg.cfg");
  for (const auto& c : cases) {
    RegistrationRoot root;
    // The built-in name has a double slash and this one a single slash; both lead to the same
    // file.
    if (c.first) root.write_system_file("/etc/cim/quon/kivcli/zureg.cfg", "");
    if (c.second) root.write_system_file(p_gZURegPFNames[1], "");
    const astring* unchanged = "unchanged";
    p_gZURegPathFileName = unchanged;
    ktr::use_fallback_registration_path();
    // The built-in string itself, not a copy.
    if (c.first || c.second) {
      EXPECT_EQ(p_gZURegPathFileName, c.expected);
    } else {
      EXPECT_EQ(p_gZURegPathFileName, unchanged);
    }
  }
}

// The name is matched whole and without regard to case, so "VMkernel2" is not 4, and it wins over
// a "-xen" release. For Linux the "-xen" in the release gives 5, but "-XEN" stays 3.
TEST(OSType, FromTheKernelName) {
  struct Case {
    const char* sysname;
    const char* release;
    u32 type;
  } cases[] = {
      {"VMkernel", "4.0", 4},  {"VMKERNEL", "4.0", 4}, {"vmkernel", "2.6.18-xen", 4},
      {"Linux", "2.6.18-xen", 5}, {"Linux", "2.6.18-XEN", 3}, {"Linux", "6.1.0-amd64", 3},
      {"VMkernel2", "6.1", 3},
  };
  u32 saved = gOSType;
  for (const auto& c : cases) {
    RegistrationRoot root;
    root.machine().kernel().sysname = c.sysname;
    root.machine().kernel().release = c.release;
    // Starting each case at 3 keeps a 4 or 5 from the case before from carrying over.
    gOSType = 3;
    ktr::detect_os_type();
    EXPECT_EQ(OSTypeGet(), c.type) << c.sysname << " " << c.release;
    EXPECT_EQ(SMOSTypeGet(), c.type);
  }
  RegistrationRoot root;
  root.machine().faults().fail(ktr::sim::Call::uname, "", EFAULT, ktr::sim::Repeat::always);
  // 5 differs from the 3 used above, so a failed uname that reset the kind would show.
  gOSType = 5;
  ktr::detect_os_type();
  EXPECT_EQ(gOSType, 5u) << "an unreadable name keeps the kind";
  gOSType = saved;
  EXPECT_EQ(OSLongFileNamesEnable(), 0);
  EXPECT_EQ(OSLongFileNamesDisable(), 0);
  EXPECT_EQ(SMLongFileNamesEnable(), 0);
  EXPECT_EQ(SMLongFileNamesDisable(), 0);
}

}  // namespace
