// Children of a test that run in private namespaces of the kernel, so that
// the test can make network interfaces, name files and a system log socket
// of its own without touching the machine's:
//
//   auto result = ktr::testkit::run_isolated(CLONE_NEWNET, [](ktr::testkit::Isolated& child) {
//     if (!child.ip("link set lo up")) return 1;
//     child.report("what the parent checks");
//     return 0;
//   });
//
// The child's reports come back to the parent in order; its failures to set
// up come back as reports too, so a test prints why a child gave up.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ktr::testkit {

class Isolated {
 public:
  explicit Isolated(int reportFd) : reportFd_(reportFd) {}

  // Sends one record to the parent.
  void report(const std::string& record);
  // Sends "key=value", for values_of() in the parent.
  void put(const std::string& key, const std::string& value) { report(key + "=" + value); }
  // Runs "ip <arguments>" (iproute2) in the child's namespaces; false, with
  // the reason reported, when it fails.
  bool ip(const std::string& arguments);
  // Puts source over the file target (both exist) in the private mount
  // namespace; false, with the reason reported, when it fails.
  bool bind_over(const std::string& source, const std::string& target);
  // A private, empty /dev with a datagram socket at /dev/log, as a system
  // log daemon would listen on; the descriptor, or -1 with the reason reported.
  int listen_on_dev_log();
  // The datagrams waiting on fd, waiting up to wait_ms for the first.
  std::vector<std::string> receive_all(int fd, int wait_ms);

 private:
  int reportFd_;
};

struct IsolatedResult {
  int exit_code = -1;
  std::vector<std::string> reports;
};

// Forks a child that enters new namespaces of the kinds in flags (CLONE_NEWNET,
// CLONE_NEWNS, CLONE_NEWPID ...; a private mount namespace is always made
// private to its root) and runs body there. Without the privilege for them
// it enters them inside a new user namespace where it is root. With
// CLONE_NEWPID, body runs as process 1 of the new namespace.
//
// A child ends with _exit, which skips the leak check of a sanitizer run.
// With LeakCheck::kCheck it checks before it ends and exits with 99 when it
// finds a leak; only for bodies that leave the parent's state alone, since
// what the child drops of it counts as leaked.
enum class LeakCheck { kSkip, kCheck };
IsolatedResult run_isolated(int flags, const std::function<int(Isolated&)>& body,
                            LeakCheck leaks = LeakCheck::kSkip);

// The "key=value" reports by key (a later one wins).
std::map<std::string, std::string> values_of(const std::vector<std::string>& reports);

// Joins reports for a failure message.
std::string joined(const std::vector<std::string>& reports);

}  // namespace ktr::testkit
