// The names of every object and file of a run. Shared objects have fixed
// names; each worker thread slot has its own objects, reused by every
// process that runs in the slot, so the number of names is bounded by the
// number of slots and threads, whatever the number of kills.
#pragma once

#include <string>
#include <vector>

namespace soak {

struct Layout {
  std::string root;      // the run's folder
  std::string journals;  // root/journal
  std::string xml_full, xml_rotating, text_full, text_rotating;
  std::string ini;
  int procs = 0, threads = 0;
};

Layout make_layout(const std::string& root, int procs, int threads);

std::string shared_mutex_name(int index);
std::string shared_file_lock_name(int index);
inline const char* kPoolSemaphore = "soak-pool";
inline const char* kManualEvent = "soak-event-manual";
inline const char* kAutoEvent = "soak-event-auto";
inline const char* kBoardSegment = "soak-board";
// Objects of one thread slot: kind is "mutex", "sem", "event" or "shm".
std::string own_name(const char* kind, int slot, int thread);

// The INI file's sections and keys.
inline const char* kOwnSection = "Own";
inline const char* kSharedSection = "Shared";
inline const char* kSharedKey = "shared";
std::string own_key(int slot, int thread);

// Every name of a run that becomes a lock file in the IPC directory (named
// mutexes and file locks, the latter named by the file they protect), and
// every key string the key registry can be asked for.
std::vector<std::string> lock_file_names(const Layout& layout, const std::string& registry,
                                         const std::string& registryLock);
std::vector<std::string> key_strings(const Layout& layout);

}  // namespace soak
