// The image file a BIOS update reads: opened close-on-exec, so that a service
// starting a program while an update is read hands it no descriptor of ours.
#include "firmware/bios_image_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "testkit/temp_dir.h"

namespace {

// The descriptor of this process that is open on path, or -1.
int descriptor_open_on(const std::string& path) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  int found = -1;
  while (dirent* entry = readdir(fds)) {
    std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[PATH_MAX];
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (path == target) found = std::stoi(entry->d_name);
  }
  closedir(fds);
  return found;
}

TEST(BiosImageFile, IsOpenedCloseOnExecAndReadWhole) {
  ktr::testkit::TempDir dir;
  std::string path = dir.write("image.hdr", "IMAGE-BYTES");
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(path.c_str(), resolved), nullptr);

  ktr::fw::ImageFile image;
  ASSERT_TRUE(image.open(path.c_str()));
  int fd = descriptor_open_on(resolved);
  ASSERT_GE(fd, 0);
  int flags = fcntl(fd, F_GETFD);
  ASSERT_GE(flags, 0);
  EXPECT_NE(flags & FD_CLOEXEC, 0);

  ASSERT_EQ(image.size(), 11u);
  u8 bytes[11] = {};
  ASSERT_TRUE(image.read_all(bytes));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes), "IMAGE-BYTES");
}

}  // namespace
