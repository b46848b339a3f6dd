// A private setting for INI tests: an IPC directory for the file locks, the
// lock table attached, and a folder for the INI files.
#pragma once

#include <string>

#include "testkit/sync_ipc_dir.h"

namespace ktr::testkit {

class IniEnv {
 public:
  IniEnv();
  ~IniEnv();
  IniEnv(const IniEnv&) = delete;
  IniEnv& operator=(const IniEnv&) = delete;

  // A path in the folder of INI files (the file need not exist).
  std::string path(const std::string& name) const { return ipc_.root().file(name); }
  const TempDir& dir() const { return ipc_.root(); }
  const SyncIpcDir& ipc() const { return ipc_; }

 private:
  SyncIpcDir ipc_;
};

// In a forked child: a lock table of its own, since the parent's copy may
// hold record mutexes taken by the parent's threads. Exits with 99 on failure.
void ini_fresh_locks_in_child();

// The file's mode bits (07777), or -1 when it cannot be examined.
int ini_file_mode(const std::string& path);

// Every entry of directory, sorted, without "." and "..".
std::string ini_directory_listing(const std::string& directory);

}  // namespace ktr::testkit
