// Descriptors of simulated files. Each open reserves a real descriptor
// number (an open of /dev/null) and maps it to the simulated file, so a
// simulated descriptor never equals one the process opens for real, and a
// stray real call on it touches only /dev/null. Real descriptors of files
// redirected to the root are tracked by path, so faults can reach them too.
// Safe to use from several threads.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sim/file_table.h"
#include "sim/sim_mutex.h"

namespace ktr::sim {

// One open file description: the file, its path, the open flags and the
// file offset, which its mutex guards.
struct OpenFile {
  FileTable::Node node;
  std::string path;
  int flags = 0;
  Mutex mutex;
  off_t offset = 0;

  bool readable() const { return (flags & O_ACCMODE) != O_WRONLY; }
  bool writable() const { return (flags & O_ACCMODE) != O_RDONLY; }
};

class DescriptorTable {
 public:
  DescriptorTable() = default;
  ~DescriptorTable();
  DescriptorTable(const DescriptorTable&) = delete;
  DescriptorTable& operator=(const DescriptorTable&) = delete;

  // A new descriptor for the file, or a negated errno.
  int open(const FileTable::Node& node, const std::string& path, int flags);
  std::shared_ptr<OpenFile> find(int fd) const;
  // Takes the descriptor out of the table and frees its number; the open
  // file, or null when fd is not simulated.
  std::shared_ptr<OpenFile> release(int fd);
  size_t open_count() const;

  void track_real(int fd, const std::string& path);
  std::optional<std::string> real_path(int fd) const;
  void forget_real(int fd);

 private:
  mutable Mutex mutex_;
  std::map<int, std::shared_ptr<OpenFile>> open_;
  std::map<int, std::string> real_;
};

}  // namespace ktr::sim
