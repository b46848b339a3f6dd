// The simulated machine's file system: the kernel files it models, by path,
// and optionally a root folder of real files for the fixed paths it does not
// model (a registration file, "/etc/zureg.ini", an install.ini ...). Paths
// are matched in canonical form, so "/etc/a//b" names "/etc/a/b". Safe to
// use from several threads.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "sim/attribute_file.h"
#include "sim/byte_file.h"
#include "sim/record_locks.h"
#include "sim/sim_file.h"
#include "sim/text_file.h"
#include "sim/sim_mutex.h"

namespace ktr::sim {

class FileTable {
 public:
  // A modelled file and the record locks the process holds on it.
  struct Node {
    std::shared_ptr<SimFile> file;
    std::shared_ptr<RecordLocks> locks;
  };

  FileTable() = default;
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // Models a file at an absolute path, replacing what was there; descriptors
  // already open keep the file they opened.
  void add(std::string_view path, std::shared_ptr<SimFile> file);
  template <typename File, typename... Args>
  File& emplace(std::string_view path, Args&&... args) {
    auto file = std::make_shared<File>(std::forward<Args>(args)...);
    File& made = *file;
    add(path, std::move(file));
    return made;
  }
  TextFile& add_text(std::string_view path, std::string_view text) { return emplace<TextFile>(path, text); }
  ByteFile& add_bytes(std::string_view path, std::string_view initial = {},
                      std::optional<size_t> capacity = std::nullopt) {
    return emplace<ByteFile>(path, initial, capacity);
  }
  AttributeFile& add_attribute(std::string_view path, AttributeFile::Show show, AttributeFile::Store store) {
    return emplace<AttributeFile>(path, std::move(show), std::move(store));
  }
  // A write-only attribute that accepts every write whole and runs action on it.
  AttributeFile& add_write_action(std::string_view path, std::function<void(std::string_view bytes)> action);
  bool remove(std::string_view path);

  // The modelled file at a canonical path.
  std::optional<Node> find(const std::string& path) const;
  template <typename File>
  File* get(std::string_view path) const;
  // True when modelled files lie below the canonical path.
  bool is_directory(const std::string& path) const;
  // The locks held on a modelled file (none when it is not modelled).
  std::vector<LockRange> locks_held(std::string_view path) const;

  // The owner and permission bits that stat and fstat report for a path, in
  // place of the file's own (modelled or real): a test shows a root-owned or
  // a group-writable configuration file without changing the real one.
  struct Ownership {
    uid_t owner;
    mode_t permissions;
  };
  void set_ownership(std::string_view path, uid_t owner, mode_t permissions);
  // Applies the ownership set for a canonical path, if any, to st.
  void apply_ownership(const std::string& path, struct stat& st) const;

  // Paths not modelled are served from <root><path> as real files.
  void set_root(std::string_view folder);
  void clear_root();
  // The real file for a canonical path, when a root is set.
  std::optional<std::string> redirect(const std::string& path) const;

 private:
  mutable Mutex mutex_;
  std::map<std::string, Node, std::less<>> nodes_;
  std::map<std::string, Ownership, std::less<>> ownership_;
  std::optional<std::string> root_;
};

template <typename File>
File* FileTable::get(std::string_view path) const {
  auto node = find(std::string(path));
  return node ? dynamic_cast<File*>(node->file.get()) : nullptr;
}

}  // namespace ktr::sim
