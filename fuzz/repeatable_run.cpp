// What makes a seeded run of a target repeat exactly. With
// KTRBAS_FUZZ_REPEATABLE=1 in the environment, the functions below, which
// the library and the kit call by name and which this executable's own
// definitions therefore take over, give the same answers on every run:
//   time, gettimeofday   a fixed instant (log entries, file stamps);
//   getpid               a fixed number (log entries, name seeds);
//   getrandom            a fixed sequence (temporary file names);
//   uname, gethostname   a fixed host name and kernel release (log entries);
//   mkdtemp              names from a counter, so the scratch folders of a
//                        run, made in a private folder only that run uses,
//                        are named alike every run.
// clock_gettime stays real: the fuzzer's own time limits and hang detection
// read it; the library reads the wall clock through it only where the random
// source fails, which the one here never does, and the monotonic clock for
// the deadlines of its waits, which must pass.
// Without the variable every call goes to the C library, as in a search.
#include <dlfcn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr time_t kFixedTime = 1798761600;  // 2027-01-01 00:00:00 UTC
constexpr pid_t kFixedPid = 4242;
constexpr char kFixedHost[] = "fuzzhost";

bool repeatable() {
  static const bool on = [] {
    const char* value = std::getenv("KTRBAS_FUZZ_REPEATABLE");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return on;
}

// The C library's own definition of name.
template <typename F>
F real(const char* name) {
  void* found = ::dlsym(RTLD_NEXT, name);
  if (found == nullptr) {
    std::fprintf(stderr, "repeatable run: no %s in the C library\n", name);
    std::abort();
  }
  return reinterpret_cast<F>(found);
}

void copy_field(char* field, size_t room, const char* text) {
  std::snprintf(field, room, "%s", text);
}

}  // namespace

extern "C" {

time_t time(time_t* out) {
  static const auto next = real<time_t (*)(time_t*)>("time");
  if (!repeatable()) return next(out);
  if (out != nullptr) *out = kFixedTime;
  return kFixedTime;
}

int gettimeofday(struct timeval* tv, void* tz) {
  static const auto next = real<int (*)(struct timeval*, void*)>("gettimeofday");
  if (!repeatable()) return next(tv, tz);
  tv->tv_sec = kFixedTime;
  tv->tv_usec = 0;
  if (tz != nullptr) std::memset(tz, 0, sizeof(struct timezone));
  return 0;
}

pid_t getpid(void) {
  static const auto next = real<pid_t (*)(void)>("getpid");
  return repeatable() ? kFixedPid : next();
}

ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  static const auto next = real<ssize_t (*)(void*, size_t, unsigned int)>("getrandom");
  if (!repeatable()) return next(buffer, length, flags);
  // splitmix64 from a fixed start: the same bytes, in the same order, every run.
  static unsigned long long state = 0x6B74726261736675ull;
  auto* out = static_cast<unsigned char*>(buffer);
  for (size_t at = 0; at < length; ++at) {
    state += 0x9E3779B97F4A7C15ull;
    unsigned long long z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    out[at] = static_cast<unsigned char>(z ^ (z >> 31));
  }
  return static_cast<ssize_t>(length);
}

int uname(struct utsname* name) {
  static const auto next = real<int (*)(struct utsname*)>("uname");
  int result = next(name);
  if (result == 0 && repeatable()) {
    copy_field(name->nodename, sizeof name->nodename, kFixedHost);
    copy_field(name->release, sizeof name->release, "6.1.0");
    copy_field(name->version, sizeof name->version, "#1 SMP");
#ifdef _GNU_SOURCE
    copy_field(name->domainname, sizeof name->domainname, "(none)");
#endif
  }
  return result;
}

int gethostname(char* name, size_t length) {
  static const auto next = real<int (*)(char*, size_t)>("gethostname");
  if (!repeatable()) return next(name, length);
  if (length < sizeof kFixedHost) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(name, kFixedHost, sizeof kFixedHost);
  return 0;
}

char* mkdtemp(char* pattern) {
  static const auto next = real<char* (*)(char*)>("mkdtemp");
  if (!repeatable()) return next(pattern);
  constexpr size_t kLetters = 6;
  size_t length = std::strlen(pattern);
  if (length < kLetters || std::strcmp(pattern + length - kLetters, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  static unsigned counter = 0;
  for (unsigned tries = 0; tries < 1000000; ++tries) {
    char digits[kLetters + 1];
    std::snprintf(digits, sizeof digits, "%06u", counter++ % 1000000);
    std::memcpy(pattern + length - kLetters, digits, kLetters);
    if (::mkdir(pattern, 0700) == 0) return pattern;
    if (errno != EEXIST) return nullptr;
  }
  errno = EEXIST;
  return nullptr;
}

}  // extern "C"
