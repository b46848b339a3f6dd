#include "testkit/ini_env.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <ktrbas/support/filelock.h>

#include "testkit/child_process.h"

namespace ktr::testkit {

IniEnv::IniEnv() {
  if (OSFileLockSuptAttach() != KTR_SUCCESS) std::abort();
}

IniEnv::~IniEnv() { OSFileLockSuptDetach(); }

void ini_fresh_locks_in_child() {
  // The child never uses the parent's table again (its mutexes may be held by
  // parent threads) and does not free it (the records are the parent's), but
  // keeps it reachable until it exits: set aside, not lost.
  keep_until_exit(g_pLXFileLockRBTRootNode);
  keep_until_exit(g_pLXFileLockRBTLock);
  keep_until_exit(g_pLXFLICached);
  g_pLXFLICached = nullptr;
  g_pLXFileLockRBTRootNode = nullptr;
  g_pLXFileLockRBTLock = nullptr;
  if (OSFileLockSuptAttach() != KTR_SUCCESS) ::_exit(99);
}

int ini_file_mode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

std::string ini_directory_listing(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(directory.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += n + " ";
  return out;
}

}  // namespace ktr::testkit
