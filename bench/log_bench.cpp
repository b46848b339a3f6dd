// Appends to the XML and the text log, rotating at a small limit, in one
// process and in eight at once. The peer is what a service writes by hand:
// open with O_APPEND, take a lockf lock, write a record of the same size,
// rotate by rename at the same limit, close.
#include <fcntl.h>
#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/eventlog/xmllog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_env.h"
#include "testkit/child_process.h"
#include "testkit/ini_env.h"
#include "testkit/temp_dir.h"

namespace {

constexpr u32 kLimit = 256 * 1024;  // a rotation every few hundred records
constexpr int kWriters = 8;
constexpr int kAppendsPerWriter = 40;

const char kDescription[] = "Temperature probe 3 of chassis 1 crossed its upper warning threshold <&>";

// A failed append says its status: a benchmark of failures measures nothing.
bool appended(s32 status, const char* what) {
  if (status != 0) std::fprintf(stderr, "%s: status %d in process %d\n", what, status, static_cast<int>(::getpid()));
  return status == 0;
}

bool append_xml(const std::string& path, u32 id) {
  return appended(AppendToXMLLog(path.c_str(), 4, 2, id, "agent", "Instrumentation", kDescription, nullptr,
                                 nullptr, 0, kLimit),
                  "AppendToXMLLog");
}

bool append_text(const std::string& path, u32 id) {
  return appended(
      AppendToUNITXTLog(path.c_str(), 4, 2, id, "Instrumentation", kDescription, nullptr, 0, kLimit),
      "AppendToUNITXTLog");
}

// The hand-written log: one record of a fixed size per call. The lock is on
// the file itself, so a writer that waited while another rotated finds its
// descriptor on the backup and opens the log again.
struct PlainLog {
  std::string path;
  std::string record;

  // The log opened and locked, or -1.
  int open_locked() const {
    for (;;) {
      int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) return -1;
      struct stat held, named;
      if (::lockf(fd, F_LOCK, 0) != 0 || ::fstat(fd, &held) != 0) {
        ::close(fd);
        return -1;
      }
      if (::stat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino) return fd;
      ::close(fd);  // rotated away while this writer waited
    }
  }

  bool append() const {
    int fd = open_locked();
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && st.st_size + static_cast<off_t>(record.size()) >= kLimit) {
      // The old log stays locked until the new one is in place.
      ok = ::rename(path.c_str(), (path + ".bak").c_str()) == 0;
      int fresh = ok ? open_locked() : -1;
      ::close(fd);
      fd = fresh;
      ok = fd >= 0;
    }
    ok = ok && ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    if (fd >= 0) ::close(fd);
    return ok;
  }
};

using Append = bool (*)(const std::string&, u32);

// The size of one record of the library's log, measured on a scratch file,
// so that the hand-written log writes as many bytes.
size_t record_size(Append append, const std::string& probe) {
  if (!append(probe, 1)) bench::setup_failed("first append to " + probe);
  const size_t one = ktr::testkit::read_file(probe).size();
  if (!append(probe, 2)) bench::setup_failed("second append to " + probe);
  return ktr::testkit::read_file(probe).size() - one;
}

std::string log_path(const std::string& family, const std::string& impl, int writers, const char* ext) {
  return bench::scratch(family + "-" + impl + "-" + std::to_string(writers) + ext);
}

// Every iteration: kWriters children (or this process alone) append
// kAppendsPerWriter records each.
template <typename Body>
void run_writers(benchmark::State& state, int writers, const Body& body) {
  for (auto _ : state) {
    if (writers == 1) {
      if (body() != 0) bench::setup_failed("an append failed");
      continue;
    }
    std::vector<std::unique_ptr<ktr::testkit::ChildProcess>> children;
    for (int w = 0; w < writers; ++w)
      children.push_back(std::make_unique<ktr::testkit::ChildProcess>([&] {
        ktr::testkit::ini_fresh_locks_in_child();
        return body();
      }));
    for (auto& c : children)
      if (c->wait() != 0) bench::setup_failed("a writer failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * writers * kAppendsPerWriter);
}

template <Append AppendOne>
void log_ktrbas(benchmark::State& state, const char* family, const char* ext, int writers) {
  const std::string path = log_path(family, "ktrbas", writers, ext);
  run_writers(state, writers, [&] {
    for (int i = 0; i < kAppendsPerWriter; ++i)
      if (!AppendOne(path, static_cast<u32>(1000 + i))) return 1;
    return 0;
  });
}

template <Append AppendOne>
void log_plain(benchmark::State& state, const char* family, const char* ext, int writers) {
  const size_t bytes = record_size(AppendOne, log_path(family, "probe", writers, ext));
  const PlainLog log{log_path(family, "plain", writers, ext), std::string(bytes, 'x')};
  run_writers(state, writers, [&] {
    for (int i = 0; i < kAppendsPerWriter; ++i)
      if (!log.append()) {
        std::perror("plain log append");
        return 1;
      }
    return 0;
  });
}

const bool registered = [] {
  for (int writers : {1, kWriters}) {
    const std::string what = std::to_string(writers) + "proc";
    bench::add(bench::name("xml_log", "ktrbas", what), &log_ktrbas<append_xml>, "xml", ".xml",
                                 writers)->UseRealTime();
    bench::add(bench::name("xml_log", "plain", what), &log_plain<append_xml>, "xml", ".xml",
                                 writers)->UseRealTime();
    bench::add(bench::name("text_log", "ktrbas", what), &log_ktrbas<append_text>, "text", ".log",
                                 writers)->UseRealTime();
    bench::add(bench::name("text_log", "plain", what), &log_plain<append_text>, "text", ".log",
                                 writers)->UseRealTime();
  }
  return true;
}();

}  // namespace
