// A private IPC directory for tests of named objects: a temporary folder with
// its ".ipc" directory, installed as the layer's IPC directory while alive.
#pragma once

#include <string>

#include "testkit/temp_dir.h"

namespace ktr::testkit {

class SyncIpcDir {
 public:
  SyncIpcDir();   // sets the IPC names from the temporary folder
  ~SyncIpcDir();  // clears them
  SyncIpcDir(const SyncIpcDir&) = delete;
  SyncIpcDir& operator=(const SyncIpcDir&) = delete;

  // The temporary folder (the variable-data directory).
  const TempDir& root() const { return root_; }
  // The IPC directory: root/.ipc
  const std::string& ipc() const { return ipc_; }
  // A path inside the IPC directory.
  std::string in_ipc(const std::string& name) const { return ipc_ + "/" + name; }

 private:
  TempDir root_;
  std::string ipc_;
};

// The 32 digest digits of name as the layer computes them.
std::string digest_digits(const char* name);

}  // namespace ktr::testkit
