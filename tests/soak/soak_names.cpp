/*
 * Builds the paths, lock file names and key strings of a run from the layout and plain indexes,
 * keeping no state of its own. The same arguments give the same string, so a name computed for the
 * end checks matches the one an object was made under. make_layout() has to come first: it fixes
 * the root and the slot and thread counts that lock_file_names() and key_strings() loop over, and
 * creates the journal folder.
 */
#include "soak/soak_names.h"

#include <sys/stat.h>

#include "soak/soak_board.h"
#include "testkit/sync_ipc_dir.h"

namespace soak {

Layout make_layout(const std::string& root, int procs, int threads) {
  Layout l;
  // Trailing slashes go before the other paths are joined on: "/run/" becomes "/run", while a lone
  // "/" stays.
  l.root = root;
  while (l.root.size() > 1 && l.root.back() == '/') l.root.pop_back();
  l.journals = l.root + "/journal";
  ::mkdir(l.journals.c_str(), 0755);
  l.xml_full = l.root + "/full.xml";
  l.xml_rotating = l.root + "/rotating.xml";
  l.text_full = l.root + "/full.log";
  l.text_rotating = l.root + "/rotating.log";
  l.ini = l.root + "/shared.ini";
  l.procs = procs;
  l.threads = threads;
  return l;
}

std::string shared_mutex_name(int index) { return "soak-mutex-" + std::to_string(index); }

std::string shared_file_lock_name(int index) { return "soak-filelock-" + std::to_string(index); }

std::string own_name(const char* kind, int slot, int thread) {
  return std::string("soak-") + kind + "-s" + std::to_string(slot) + "-t" + std::to_string(thread);
}

// The underscore keeps slots and threads apart: slot 1, thread 11 gives k1_11 and slot 11, thread
// 1 gives k11_1.
std::string own_key(int slot, int thread) { return "k" + std::to_string(slot) + "_" + std::to_string(thread); }

std::vector<std::string> lock_file_names(const Layout& l, const std::string& registry,
                                         const std::string& registryLock) {
  std::vector<std::string> files;
  // A lock file is a dot, the prefix of its kind and the digest of its name, so only exact
  // spellings match.
  auto add = [&files](const char* prefix, const std::string& name) {
    files.push_back(std::string(".") + prefix + ktr::testkit::digest_digits(name.c_str()));
  };
  for (int i = 0; i < kSharedMutexes; ++i) add("ktsupmtx", shared_mutex_name(i));
  for (int i = 0; i < kSharedFileLocks; ++i) add("ktsupflk", shared_file_lock_name(i));
  for (int s = 0; s < l.procs; ++s) {
    for (int t = 0; t < l.threads; ++t) add("ktsupmtx", own_name("mutex", s, t));
  }
  for (const std::string* path : {&l.xml_full, &l.xml_rotating, &l.text_full, &l.text_rotating, &l.ini}) {
    add("ktsupflk", *path);
  }
  // The registry is an INI file under its own lock besides the INI layer's.
  add("ktsupflk", registry);
  add("ktsupflk", registryLock);
  return files;
}

std::vector<std::string> key_strings(const Layout& l) {
  std::vector<std::string> keys;
  auto add = [&keys](const char* prefix, const std::string& name) {
    keys.push_back(prefix + ktr::testkit::digest_digits(name.c_str()));
  };
  add("ktsupsmp", kPoolSemaphore);
  add("ktsupevt", kManualEvent);
  add("ktsupevt", kAutoEvent);
  add("ktsupshm", kBoardSegment);
  for (int s = 0; s < l.procs; ++s) {
    for (int t = 0; t < l.threads; ++t) {
      add("ktsupsmp", own_name("sem", s, t));
      add("ktsupevt", own_name("event", s, t));
      add("ktsupshm", own_name("shm", s, t));
    }
  }
  return keys;
}

}  // namespace soak
