// Names planted by another account in a folder the library writes into, and
// the library's call run against them: the planting side drops to "nobody"
// in a forked child; the root side runs the call in a forked child that an
// alarm ends, so that a call that would wait for good fails the test instead
// of hanging it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <ostream>
#include <string>

#include <ktrbas/types.h>

#include "testkit/temp_dir.h"

namespace ktr::testkit {

inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNobodyGid = 65534;

// Runs plant in a forked child with the user and group IDs of "nobody" (set
// with setresgid and setresuid, no supplementary groups); its result, or 98
// when the IDs could not be dropped.
int as_nobody(const std::function<int()>& plant);

// Makes directory (created when missing) writable by nobody: mode 01777
// (sticky, as a shared IPC folder), or 0775 with group nobody's (a folder
// the suite's group may write, where names can be swapped too).
enum class SharedFolder { kSticky, kGroupWritable };
bool share_folder(const std::string& directory, SharedFolder kind);
// Lets nobody reach what lies below path's folders: o+x on each folder from
// the temporary directory down.
bool open_way_to(const std::string& path);

// What another account plants at a name.
enum class Plant {
  kLink,          // a symbolic link to the target
  kDanglingLink,  // a symbolic link to a missing target (the open would create it)
  kHardLink,      // a second name of the target
  kFifo,          // a FIFO no one writes to
  kOwnFile,       // a regular file of nobody's own, holding kNobodysBytes
};
inline constexpr const char* kNobodysBytes = "nobody's bytes\n";
const char* plant_name(Plant what);
// Plants what at path (target: what the links lead to), as nobody; the hard
// link as root, standing for a kernel without protected hard links (this
// one keeps nobody from linking a file of root's). False when it failed.
bool plant(Plant what, const std::string& path, const std::string& target);

// What a test compares of a file before and after the call.
struct FileState {
  bool exists = false;
  std::string content;
  mode_t mode = 0;
  nlink_t links = 0;
  uid_t owner = 0;
  bool operator==(const FileState&) const = default;
};
FileState file_state(const std::string& path);  // follows no link
std::ostream& operator<<(std::ostream& out, const FileState& state);

// A file only root may read or write, outside every shared folder: the
// target a planted name points at.
class RootOnlyFile {
 public:
  explicit RootOnlyFile(const std::string& content = "root's own bytes\n");
  const std::string& path() const { return path_; }

 private:
  TempDir dir_;
  std::string path_;
};

// The result of a call run in a child.
struct BoundedCall {
  bool returned = false;  // false: the alarm (or a crash) ended the child
  s32 status = 0;
};
std::ostream& operator<<(std::ostream& out, const BoundedCall& call);

// Runs call in a forked child with a file-lock table of its own, ended by an
// alarm after seconds.
BoundedCall call_bounded(const std::function<s32()>& call, unsigned seconds = 10);

}  // namespace ktr::testkit
