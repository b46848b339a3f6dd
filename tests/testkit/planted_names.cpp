/*
 * Prepares a folder that another account can write into, plants names there and runs a call
 * against them. Work that drops IDs or may hang goes into forked children, so the test process
 * keeps its own IDs and is not held up. plant() learns the outcome from its child's exit status,
 * which is too narrow for an s32, so call_bounded() passes that through a pipe.
 */
#include "testkit/planted_names.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "testkit/child_process.h"
#include "testkit/ini_env.h"

namespace ktr::testkit {

int as_nobody(const std::function<int()>& plant) {
  return run_in_child([&] {
    // The user IDs go last: once they are dropped, the process may no longer change its groups.
    // Setting the saved IDs too leaves no way back to root.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobodyGid, kNobodyGid, kNobodyGid) != 0 ||
        ::setresuid(kNobodyUid, kNobodyUid, kNobodyUid) != 0 || ::geteuid() != kNobodyUid) {
      return 98;
    }
    return plant();
  });
}

bool share_folder(const std::string& directory, SharedFolder kind) {
  if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) return false;
  // mkdir's mode is cut by the umask, and an existing folder keeps its own, so chmod sets the mode
  // in both cases.
  if (kind == SharedFolder::kSticky) return ::chmod(directory.c_str(), 01777) == 0;
  return ::chown(directory.c_str(), 0, kNobodyGid) == 0 && ::chmod(directory.c_str(), 0775) == 0;
}

bool open_way_to(const std::string& path) {
  const char* base = std::getenv("TMPDIR");
  const std::string top = base != nullptr && *base != '\0' ? base : "/tmp";
  // The search starts past the temporary directory, of which only the length is used, so path must
  // lie below it. With /tmp, the path /tmp/t1/a/f opens /tmp/t1 and /tmp/t1/a, but not f.
  for (size_t slash = path.find('/', top.size() + 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    struct stat st;
    const std::string folder = path.substr(0, slash);
    if (::stat(folder.c_str(), &st) != 0 || ::chmod(folder.c_str(), (st.st_mode & 07777) | 0111) != 0) return false;
  }
  return true;
}

const char* plant_name(Plant what) {
  switch (what) {
    case Plant::kLink: return "link";
    case Plant::kDanglingLink: return "dangling link";
    case Plant::kHardLink: return "hard link";
    case Plant::kFifo: return "FIFO";
    case Plant::kOwnFile: return "nobody's file";
  }
  return "?";
}

bool plant(Plant what, const std::string& path, const std::string& target) {
  if (what == Plant::kHardLink) return ::link(target.c_str(), path.c_str()) == 0;
  return as_nobody([&] {
    switch (what) {
      case Plant::kLink:
      case Plant::kDanglingLink: return ::symlink(target.c_str(), path.c_str()) == 0 ? 0 : 1;
      case Plant::kFifo: return ::mkfifo(path.c_str(), 0666) == 0 ? 0 : 1;
      case Plant::kOwnFile: return write_file(path, kNobodysBytes) ? 0 : 1;
      case Plant::kHardLink: break;
    }
    return 1;
  }) == 0;
}

FileState file_state(const std::string& path) {
  FileState state;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return state;
  state.exists = true;
  state.mode = st.st_mode;
  state.links = st.st_nlink;
  state.owner = st.st_uid;
  // Opening a FIFO without a writer would block, and opening a link would read its target instead.
  if (S_ISREG(st.st_mode)) state.content = read_file(path);
  return state;
}

std::ostream& operator<<(std::ostream& out, const FileState& state) {
  if (!state.exists) return out << "(no file)";
  // The file type bits are printed too: a regular file with permissions 0600 shows as mode
  // 0100600.
  return out << "mode 0" << std::oct << state.mode << std::dec << ", " << state.links << " link(s), owner "
             << state.owner << ", content \"" << state.content << "\"";
}

RootOnlyFile::RootOnlyFile(const std::string& content) : path_(dir_.file("secret")) {
  write_file(path_, content);
  ::chmod(path_.c_str(), 0600);
}

std::ostream& operator<<(std::ostream& out, const BoundedCall& call) {
  if (!call.returned) return out << "(did not return)";
  return out << "status " << call.status;
}

BoundedCall call_bounded(const std::function<s32()>& call, unsigned seconds) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  ChildProcess child([&] {
    ::close(fds[0]);
    ::alarm(seconds);
    ini_fresh_locks_in_child();
    const s32 status = call();
    return ::write(fds[1], &status, sizeof status) == static_cast<ssize_t>(sizeof status) ? 0 : 97;
  });
  ::close(fds[1]);
  BoundedCall result;
  ssize_t n;
  // The parent's write end is closed by now, so a child that dies before writing gives end of file
  // (n is 0) rather than an endless wait.
  while ((n = ::read(fds[0], &result.status, sizeof result.status)) < 0 && errno == EINTR) {
  }
  ::close(fds[0]);
  result.returned = child.wait() == 0 && n == static_cast<ssize_t>(sizeof result.status);
  return result;
}

}  // namespace ktr::testkit
