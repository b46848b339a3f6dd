// The command line of the soak driver.
#pragma once

#include <cstdint>
#include <string>

namespace soak {

struct Options {
  int seconds = 60;        // how long the load runs
  int procs = 6;           // worker processes at a time
  int threads = 3;         // threads per worker
  int victims = -1;        // workers that are killed and restarted (-1: half)
  uint32_t seed = 1;
  std::string dir;         // where the run's folder is made (TMPDIR otherwise)
  int kill_min_ms = 100;   // a victim lives this long at least ...
  int kill_max_ms = 1500;  // ... and this long at most
  int stall_seconds = 60;  // an operation running longer is taken for a deadlock
  uint32_t rotating_limit = 96 * 1024;
  int full_share = 4;      // one append in this many goes to the logs that keep all
  bool keep = false;       // keep the run's folder
  bool shared_ipc = false; // stay in the machine's IPC namespace
};

// false, with a message on standard error, for a bad command line.
bool parse_options(int argc, char** argv, Options* options);

}  // namespace soak
