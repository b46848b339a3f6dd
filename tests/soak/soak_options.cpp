/*
 * Reads the arguments from left to right over the defaults already in Options, so a repeated
 * option keeps its last value. Two flags stand alone; the other options take the next argument,
 * which number() checks against a range unless it is the folder. Limits that depend on two options
 * are settled after the loop, since the options may come in any order.
 */
#include "soak/soak_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "soak/soak_board.h"

namespace soak {

namespace {

// The whole text must be one decimal number: "", "12x" and "5s" fail. An overflowing number comes
// back from strtol as the largest or smallest long and fails the range test.
bool number(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) return false;
  *out = value;
  return true;
}

}  // namespace

bool parse_options(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--keep") == 0 || std::strcmp(a, "--shared-ipc") == 0) {
      (a[2] == 'k' ? o->keep : o->shared_ipc) = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "soak: %s needs a value\n", a);
      return false;
    }
    const char* v = argv[++i];
    long n = 0;
    bool ok = true;
    if (std::strcmp(a, "--seconds") == 0) {
      // A rejected number leaves n at 0 and that is stored, but the ok test below then returns
      // false, so the options count only after true.
      ok = number(v, 1, 86400, &n), o->seconds = static_cast<int>(n);
    } else if (std::strcmp(a, "--procs") == 0) {
      ok = number(v, 1, kMaxSlots, &n), o->procs = static_cast<int>(n);
    } else if (std::strcmp(a, "--threads") == 0) {
      ok = number(v, 1, kMaxThreads, &n), o->threads = static_cast<int>(n);
    } else if (std::strcmp(a, "--victims") == 0) {
      ok = number(v, 0, kMaxSlots, &n), o->victims = static_cast<int>(n);
    } else if (std::strcmp(a, "--seed") == 0) {
      ok = number(v, 0, 0x7FFFFFFF, &n), o->seed = static_cast<uint32_t>(n);
    } else if (std::strcmp(a, "--dir") == 0) {
      o->dir = v;
    } else if (std::strcmp(a, "--kill-min-ms") == 0) {
      ok = number(v, 1, 600000, &n), o->kill_min_ms = static_cast<int>(n);
    } else if (std::strcmp(a, "--kill-max-ms") == 0) {
      ok = number(v, 1, 600000, &n), o->kill_max_ms = static_cast<int>(n);
    } else if (std::strcmp(a, "--rotating-limit") == 0) {
      ok = number(v, 1024, 0x400000, &n), o->rotating_limit = static_cast<uint32_t>(n);
    } else if (std::strcmp(a, "--full-share") == 0) {
      ok = number(v, 1, 1000000, &n), o->full_share = static_cast<int>(n);
    } else if (std::strcmp(a, "--stall-seconds") == 0) {
      ok = number(v, 1, 3600, &n), o->stall_seconds = static_cast<int>(n);
    } else {
      std::fprintf(stderr,
                   "usage: ktrbas_soak [--seconds N] [--procs P] [--threads T] [--victims V] [--seed S] [--dir D]\n"
                   "                   [--kill-min-ms A] [--kill-max-ms B] [--stall-seconds W] [--full-share F] [--rotating-limit BYTES] [--keep] [--shared-ipc]\n");
      return false;
    }
    if (!ok) {
      std::fprintf(stderr, "soak: bad value for %s: %s\n", a, v);
      return false;
    }
  }
  // Still -1 means not given: 6 workers get 3 victims, 1 worker gets none.
  if (o->victims < 0) o->victims = o->procs / 2;
  // At least one of several workers must survive to be measured for memory: 4 workers with 9
  // victims become 3. A single worker may be a victim.
  if (o->victims >= o->procs && o->procs > 1) o->victims = o->procs - 1;
  if (o->kill_max_ms < o->kill_min_ms) o->kill_max_ms = o->kill_min_ms;
  return true;
}

}  // namespace soak
