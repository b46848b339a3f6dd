/*
 * Runs a test body in a forked child inside new kernel namespaces and brings its results back over
 * a pipe. The child enters the namespaces, makes its mounts private if it has a mount namespace of
 * its own, and calls the body with an Isolated that writes length-prefixed records. The parent
 * reads records until the pipe's write end is closed and waits for the exit status after that, so
 * a child with much to report does not stay blocked on a full pipe. Failed setup arrives as a
 * report with exit code 100.
 */
#include "testkit/netsvc_isolation.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace ktr::testkit {

namespace {

// The body's result, or kLeaked when a check asked for finds a leak.
constexpr int kLeaked = 99;
// A leak replaces the body's own result, even a failing one. Without AddressSanitizer the request
// has no effect.
int checked(int result, LeakCheck leaks) {
#if defined(__SANITIZE_ADDRESS__)
  if (leaks == LeakCheck::kCheck && __lsan_do_recoverable_leak_check() != 0) return kLeaked;
#else
  (void)leaks;
#endif
  return result;
}

bool write_all(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// End of file before size bytes also gives false, which is how the parent's loop in run_isolated()
// learns that no more records will come.
bool read_all(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool write_text_file(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write_all(fd, text.data(), text.size());
  ::close(fd);
  return ok;
}

// Enters the namespaces; as an unprivileged user, inside a user namespace
// that maps the user to root.
std::string enter(int flags) {
  if (::unshare(flags) == 0) return {};
  // Only a lack of privilege leads to the user namespace; other errors are final.
  if (errno != EPERM) return std::string("unshare: ") + std::strerror(errno);
  // Read before the unshare, because in a new user namespace without a mapping these calls return
  // the overflow ids.
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  if (::unshare(flags | CLONE_NEWUSER) != 0) return std::string("unshare with a user namespace: ") + std::strerror(errno);
  // The kernel refuses an unprivileged write to gid_map until setgroups is denied. A failure here
  // shows up in the gid_map write below.
  write_text_file("/proc/self/setgroups", "deny");
  // For user 1000 the line is "0 1000 1": root inside stands for user 1000 outside, for a range of
  // one id.
  if (!write_text_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
      !write_text_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
    return "cannot map the user in its namespace";
  }
  return {};
}

}  // namespace

void Isolated::report(const std::string& record) {
  // The length goes first in host byte order, as both ends run on one machine; "a=1" is sent as
  // the number 3 and then three bytes.
  uint32_t size = static_cast<uint32_t>(record.size());
  write_all(reportFd_, &size, sizeof size);
  write_all(reportFd_, record.data(), record.size());
}

bool Isolated::ip(const std::string& arguments) {
  // popen captures standard output alone, so error text is folded into it for the report.
  std::string command = "ip " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    report("cannot run: " + command);
    return false;
  }
  std::string output;
  char chunk[256];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
  int status = ::pclose(pipe);
  if (status != 0) {
    report("failed: " + command + ": " + output);
    return false;
  }
  return true;
}

bool Isolated::bind_over(const std::string& source, const std::string& target) {
  if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    report("bind " + source + " over " + target + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

int Isolated::listen_on_dev_log() {
  // Hides the existing /dev, so the child needs CLONE_NEWNS. It has to come before the bind, which
  // then creates the socket on the new tmpfs.
  if (::mount("none", "/dev", "tmpfs", 0, "mode=0755") != 0) {
    report(std::string("tmpfs on /dev: ") + std::strerror(errno));
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "/dev/log");
  if (fd < 0 || ::bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
    report(std::string("socket at /dev/log: ") + std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// With three datagrams queued, the first poll may wait up to wait_ms, the next two return at once,
// and the fourth finds nothing and ends the loop. A datagram longer than the buffer is cut to 8192
// bytes.
std::vector<std::string> Isolated::receive_all(int fd, int wait_ms) {
  std::vector<std::string> datagrams;
  struct pollfd waiting = {fd, POLLIN, 0};
  int timeout = wait_ms;
  while (::poll(&waiting, 1, timeout) > 0) {
    char buffer[8192];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) break;
    datagrams.emplace_back(buffer, static_cast<size_t>(n));
    timeout = 0;  // only what is already there after the first
  }
  return datagrams;
}

IsolatedResult run_isolated(int flags, const std::function<int(Isolated&)>& body, LeakCheck leaks) {
  IsolatedResult result;
  int fds[2];
  // O_CLOEXEC keeps programs the body starts from holding the write end open, which would delay
  // the parent's end of file. If the pipe or the fork fails, exit_code stays -1.
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    Isolated child(fds[1]);
    std::string error = enter(flags);
    if (!error.empty()) {
      child.report(error);
      ::_exit(100);
    }
    // A new mount namespace can inherit shared propagation; without this step, mounts made by the
    // body could spread to the machine's.
    if ((flags & CLONE_NEWNS) != 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      child.report(std::string("private mounts: ") + std::strerror(errno));
      ::_exit(100);
    }
    if ((flags & CLONE_NEWPID) != 0) {
      // The namespace's first process is the next child.
      pid_t init = ::fork();
      if (init == 0) ::_exit(checked(body(child), leaks));
      // The process in between passes the body's status on; death by signal 9 becomes 128 + 9 =
      // 137, the form the parent uses too.
      int status = 0;
      while (::waitpid(init, &status, 0) < 0 && errno == EINTR) {
      }
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    ::_exit(checked(body(child), leaks));
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return result;
  }
  uint32_t size = 0;
  while (read_all(fds[0], &size, sizeof size)) {
    std::string record(size, '\0');
    // A record cut short by the child's death is dropped.
    if (!read_all(fds[0], record.data(), size)) break;
    result.reports.push_back(std::move(record));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::map<std::string, std::string> values_of(const std::vector<std::string>& reports) {
  std::map<std::string, std::string> values;
  for (const std::string& r : reports) {
    // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c"; reports without one are
    // skipped.
    size_t eq = r.find('=');
    if (eq != std::string::npos) values[r.substr(0, eq)] = r.substr(eq + 1);
  }
  return values;
}

std::string joined(const std::vector<std::string>& reports) {
  std::string text;
  for (const std::string& r : reports) text += r + "\n";
  return text;
}

}  // namespace ktr::testkit
