// The kinds of simulated file and how opens of them are answered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>

#include "sim/sim_host.h"

namespace {

using ktr::sim::SimHost;

constexpr const char* kSmiRequest = "/sys/devices/platform/revuvo/smi_request";
constexpr const char* kBufSize = "/sys/devices/platform/revuvo/smi_data_buf_size";

// Gives 0 for an open that worked and closes it again, so a table of cases leaves no descriptors
// behind.
int open_errno(SimHost& machine, const char* path, int flags) {
  errno = 0;
  int fd = machine.open(path, flags, 0);
  if (fd >= 0) {
    machine.close(fd);
    return 0;
  }
  return errno;
}

TEST(SimFiles, OpensAreAnsweredAsTheKernelWould) {
  SimHost machine;
  machine.files().add_text("/sys/firmware/efi/systab", "SMBIOS=0xf0000\n");
  // The action does nothing; it is there to give the machine a file that takes writes and has no
  // contents to read.
  machine.files().add_write_action(kSmiRequest, [](std::string_view) {});
  // The access mode and the extra flags are judged against the kind of file, so the same path
  // appears with different answers.
  struct Case {
    const char* path;
    int flags;
    int error;
  } cases[] = {
      {"/sys/firmware/efi/systab", O_RDONLY, 0},
      {"/sys/firmware/efi/systab", O_WRONLY, EACCES},  // no store behind a report
      {"/sys/firmware/efi/systab", O_RDWR, EACCES},
      {kSmiRequest, O_WRONLY, 0},
      {kSmiRequest, O_RDONLY, EACCES},  // nothing to show
      {"/dev/mem", O_RDWR | O_CLOEXEC, 0},
      {"/dev/mem", O_RDWR | O_CREAT | O_EXCL, EEXIST},
      {"/dev/mem", O_RDONLY | O_DIRECTORY, ENOTDIR},
      {"/dev/mem", O_ACCMODE, EINVAL},
      {"/sys/devices/platform/revuvo", O_RDONLY, EISDIR},
      // Nothing of the real machine shows through.
      {"/proc/self/status", O_RDONLY, ENOENT},
      {"/etc/zureg.ini", O_RDONLY, ENOENT},
      {"/dev/RyvUMBASDev", O_RDWR, ENOENT},
      {"/dev/null", O_RDWR, ENOENT},
      {"dev/mem", O_RDONLY, ENOENT},  // fixed paths are absolute
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(open_errno(machine, c.path, c.flags), c.error);
  }
  // A null path is answered with an error, as a bad address is by the kernel.
  EXPECT_EQ(machine.open(nullptr, O_RDONLY, 0), -1);
  EXPECT_EQ(errno, EFAULT);
  // Neither the refused opens nor the ones that open_errno closed may leave a descriptor behind.
  EXPECT_EQ(machine.open_descriptors(), 0u);
}

TEST(SimFiles, PathsMatchInCanonicalForm) {
  SimHost machine;
  machine.files().add_text("/etc/cim/quon/kivcli/zureg.cfg", "[x]\n");
  // The file was added with single slashes; the doubled one must lead to the same entry.
  int fd = machine.open("/etc/cim/quon/kivcli//zureg.cfg", O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  machine.close(fd);
}

TEST(SimFiles, AccessModesOfADescriptorAreEnforced) {
  SimHost machine;
  auto& data = machine.files().add_bytes("/sys/devices/platform/revuvo/smi_data", "abcd");
  // Two descriptors on one file: what each may do comes from its own open mode, not from the file.
  int ro = machine.open("/sys/devices/platform/revuvo/smi_data", O_RDONLY, 0);
  int wo = machine.open("/sys/devices/platform/revuvo/smi_data", O_WRONLY, 0);
  char byte = 'x';
  EXPECT_EQ(machine.write(ro, &byte, 1), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(machine.read(wo, &byte, 1), -1);
  EXPECT_EQ(errno, EBADF);
  // Two bytes at offset 1 turn "abcd" into "aZZd".
  EXPECT_EQ(machine.pwrite(wo, "ZZ", 2, 1), 2);
  EXPECT_EQ(data.contents(), "aZZd");
  // The read-only descriptor may read, so the failure can be put down to the negative offset
  // alone.
  EXPECT_EQ(machine.pread(ro, &byte, 1, -1), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(machine.lseek(ro, -1, SEEK_SET), -1);
  EXPECT_EQ(errno, EINVAL);
  // 42 is not one of the SEEK_ constants, so the harmless offset of 0 does not help.
  EXPECT_EQ(machine.lseek(ro, 0, 42), -1);
  EXPECT_EQ(errno, EINVAL);
  machine.close(ro);
  machine.close(wo);
}

TEST(SimFiles, AnAttributeShowsAndStoresThroughTheDriver) {
  SimHost machine;
  unsigned buffer_size = 0;
  // The first function produces the text shown to a reader; the second takes the bytes written and
  // returns the count accepted or a negative errno. Both work on buffer_size, so a write changes
  // what later reads show.
  auto& attribute = machine.files().add_attribute(
      kBufSize, [&] { return std::to_string(buffer_size) + "\n"; },
      [&](std::string_view bytes) -> ssize_t {
        // strtoul needs a terminated string, which a string_view does not promise, so the bytes
        // are copied first.
        std::string text(bytes);
        char* end = nullptr;
        unsigned long wanted = std::strtoul(text.c_str(), &end, 10);
        // end still at the start means that no digits were found. The caller sees the negative
        // value as -1 with errno set to EINVAL.
        if (end == text.c_str()) return -EINVAL;
        // Smaller requests are raised to the minimum: 100 would be stored as 4096, while 8192
        // stays.
        buffer_size = static_cast<unsigned>(wanted < 4096 ? 4096 : wanted);
        return static_cast<ssize_t>(bytes.size());
      });
  int fd = machine.open(kBufSize, O_RDWR, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(machine.write(fd, "8192\n", 5), 5);
  EXPECT_EQ(machine.write(fd, "junk", 4), -1);
  EXPECT_EQ(errno, EINVAL);
  // The accepted write moved the offset, so reading the attribute from its beginning needs a
  // rewind.
  ASSERT_EQ(machine.lseek(fd, 0, SEEK_SET), 0);
  char text[16] = {};
  EXPECT_EQ(machine.read(fd, text, sizeof text - 1), 5);
  EXPECT_STREQ(text, "8192\n");
  // The refused "junk" is not recorded among the writes.
  EXPECT_EQ(attribute.writes(), std::vector<std::string>{"8192\n"});
  machine.close(fd);
}

TEST(SimFiles, AWriteRunsTheFilesAction) {
  SimHost machine;
  int raised = 0;
  // The action runs once per write call and gets the bytes of that call. The second write comes at
  // a later offset but is still seen as plain "1".
  machine.files().add_write_action(kSmiRequest, [&](std::string_view bytes) {
    if (bytes == "1") ++raised;
  });
  int fd = machine.open(kSmiRequest, O_WRONLY, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(machine.write(fd, "1", 1), 1);
  EXPECT_EQ(machine.write(fd, "1", 1), 1);
  EXPECT_EQ(raised, 2);
  machine.close(fd);
}

TEST(SimFiles, ByteFilesGrowOrStopAtTheirCapacity) {
  SimHost machine;
  auto& growing = machine.files().add_bytes("/sys/firmware/rbu/rbudata");
  // The third argument is the capacity, 8 bytes here; the file above is added without one and
  // grows.
  auto& fixed = machine.files().add_bytes("/sys/devices/platform/revuvo/smi_data", "", 8);
  int g = machine.open("/sys/firmware/rbu/rbudata", O_WRONLY | O_TRUNC, 0);
  int f = machine.open("/sys/devices/platform/revuvo/smi_data", O_RDWR, 0);
  // Writing at offset 5 of an empty file fills the gap with five zero bytes, which makes 8 in all.
  EXPECT_EQ(machine.pwrite(g, "img", 3, 5), 3);
  EXPECT_EQ(growing.contents(), std::string("\0\0\0\0\0img", 8));
  // From offset 4 there is room for 8 - 4 = 4 bytes, so 4 of the 10 are taken.
  EXPECT_EQ(machine.pwrite(f, "0123456789", 10, 4), 4);  // cut at the capacity
  // At the capacity not even one byte fits, and the result is an error, unlike the partial write
  // before it.
  EXPECT_EQ(machine.pwrite(f, "x", 1, 8), -1);
  EXPECT_EQ(errno, ENOSPC);
  // The literal is split because "\0" directly followed by "0123" would be read as a longer octal
  // escape.
  EXPECT_EQ(fixed.contents(), std::string("\0\0\0\0" "0123", 8));
  machine.close(g);
  machine.close(f);
}

TEST(SimFiles, StatReportsModelledFilesAndTheirFolders) {
  SimHost machine;
  machine.files().add_text("/proc/bus/pci/devices", "0000\t12345678\n");
  struct stat st;
  ASSERT_EQ(machine.stat("/dev/mem", &st), 0);
  // Linux gives "/dev/mem" the character device number 1:1, which the two checks below expect.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(major(st.st_rdev), 1u);
  EXPECT_EQ(minor(st.st_rdev), 1u);
  ASSERT_EQ(machine.stat("/proc/bus/pci/devices", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // Four digits, a tab, eight digits and a newline make 14 bytes.
  EXPECT_EQ(st.st_size, 14);
  // This folder was not added by itself; it exists because a modelled file lies below it.
  ASSERT_EQ(machine.stat("/proc/bus", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // "/proc/bu" is the beginning of a known path as text but not a whole component, so it must not
  // pass for a folder.
  EXPECT_EQ(machine.stat("/proc/bu", &st), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(machine.stat("/etc/zureg.ini", &st), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(SimFiles, AMachineWithoutDevMemHasNone) {
  SimHost machine;
  // A new machine comes with "/dev/mem", so remove finds something to take away and returns true.
  EXPECT_TRUE(machine.files().remove("/dev/mem"));
  EXPECT_EQ(open_errno(machine, "/dev/mem", O_RDONLY), ENOENT);
}

TEST(SimFiles, ADescriptorKeepsTheFileItOpened) {
  SimHost machine;
  machine.files().add_text("/proc/quon/rbu/image_type", "mono");
  int fd = machine.open("/proc/quon/rbu/image_type", O_RDONLY, 0);
  // Adding the path again puts a new file in its place for later opens. The open descriptor still
  // reads the old "mono".
  machine.files().add_text("/proc/quon/rbu/image_type", "packet");
  char text[8] = {};
  // Four bytes into a zeroed buffer of eight leave the terminator the string comparison needs.
  EXPECT_EQ(machine.read(fd, text, sizeof text), 4);
  EXPECT_STREQ(text, "mono");
  machine.close(fd);
}

}  // namespace

namespace {

// An old-style device node that answers one request code, as a model of a
// driver's node is written.
class RequestNode : public ktr::sim::SimFile {
 public:
  static constexpr unsigned long kRequest = 0x5501;
  // Returns 0 or a negative errno, which the machine turns into -1 and errno. The request is
  // checked before the argument, so an unknown request gives ENOTTY even with a null argument.
  int ioctl(unsigned long request, void* arg) override {
    if (request != kRequest) return -ENOTTY;
    if (arg == nullptr) return -EFAULT;
    auto* status = static_cast<int32_t*>(arg);
    *status = 0;
    // Counted after both checks, so refused requests do not show in the number.
    ++requests;
    return 0;
  }
  mode_t mode() override { return S_IFCHR | 0600; }
  int requests = 0;
};

TEST(SimFiles, ADeviceNodeAnswersItsIoctls) {
  SimHost machine;
  auto& node = machine.files().emplace<RequestNode>("/dev/RyvUMBASDev");
  // Looking the path up by type must give the very object that emplace returned, so a test can
  // follow its state while the machine uses it.
  EXPECT_EQ(machine.files().get<RequestNode>("/dev/RyvUMBASDev"), &node);
  int fd = machine.open("/dev/RyvUMBASDev", O_RDWR, 0);
  ASSERT_GE(fd, 0);
  // Starts at -1 so that the 0 checked below must have come from the node.
  int32_t status = -1;
  EXPECT_EQ(machine.ioctl(fd, RequestNode::kRequest, &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(machine.ioctl(fd, 0x5502, &status), -1);
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_EQ(machine.ioctl(fd, RequestNode::kRequest, nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
  // The armed error is returned without running the node: the same request that worked before now
  // fails.
  machine.faults().fail(ktr::sim::Call::ioctl, "/dev/RyvUMBASDev", EIO);
  EXPECT_EQ(machine.ioctl(fd, RequestNode::kRequest, &status), -1);
  EXPECT_EQ(errno, EIO);
  // Four requests went to this descriptor, and just the first was answered; the unknown code, the
  // null argument and the armed error left the count alone.
  EXPECT_EQ(node.requests, 1);
  // Files that offer no ioctl refuse them.
  int mem = machine.open("/dev/mem", O_RDONLY, 0);
  EXPECT_EQ(machine.ioctl(mem, RequestNode::kRequest, &status), -1);
  EXPECT_EQ(errno, ENOTTY);
  machine.close(mem);
  machine.close(fd);
}

TEST(SimFiles, AppendingWritesGoToTheEnd) {
  SimHost machine;
  auto& log = machine.files().add_bytes("/proc/quon/rbu/rbudata", "ab");
  int fd = machine.open("/proc/quon/rbu/rbudata", O_WRONLY | O_APPEND, 0);
  // The offset is moved to the start on purpose: O_APPEND must override it and put "cd" behind
  // "ab".
  ASSERT_EQ(machine.lseek(fd, 0, SEEK_SET), 0);
  EXPECT_EQ(machine.write(fd, "cd", 2), 2);
  EXPECT_EQ(log.contents(), "abcd");
  // After an appending write the offset stands at the new end, 2 + 2 = 4, and not at 0 + 2.
  EXPECT_EQ(machine.lseek(fd, 0, SEEK_CUR), 4);
  machine.close(fd);
}

}  // namespace
