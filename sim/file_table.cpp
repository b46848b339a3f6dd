/*
 * Keeps the simulated file system as two maps keyed by canonical path, one for files with their
 * locks and one for ownership overrides, plus an optional root folder of real files. Methods that
 * change a map canonicalize the path themselves and abort on a bad one, while find() returns
 * nothing for it. One mutex guards the maps and the root.
 */
#include "sim/file_table.h"

#include <cstdio>
#include <cstdlib>

#include "sim/sim_path.h"

namespace ktr::sim {

namespace {

std::string canonical_or_die(std::string_view path) {
  auto canonical = canonical_path(path);
  if (!canonical) {
    // NOLINTNEXTLINE(cert-err33-c): a message on the way to abort()
    std::fprintf(stderr, "sim: a modelled file needs an absolute path, not \"%.*s\"\n",
                 static_cast<int>(path.size()), path.data());
    std::abort();
  }
  return *canonical;
}

}  // namespace

void FileTable::add(std::string_view path, std::shared_ptr<SimFile> file) {
  std::string key = canonical_or_die(path);
  std::lock_guard lock(mutex_);
  // Replacing a file also starts a fresh set of locks, so those taken on the earlier file no
  // longer show in locks_held().
  nodes_[key] = Node{std::move(file), std::make_shared<RecordLocks>()};
}

AttributeFile& FileTable::add_write_action(std::string_view path, std::function<void(std::string_view)> action) {
  return add_attribute(path, nullptr, [action = std::move(action)](std::string_view bytes) {
    action(bytes);
    return static_cast<ssize_t>(bytes.size());
  });
}

bool FileTable::remove(std::string_view path) {
  std::string key = canonical_or_die(path);
  std::lock_guard lock(mutex_);
  return nodes_.erase(key) > 0;
}

std::optional<FileTable::Node> FileTable::find(const std::string& path) const {
  auto canonical = canonical_path(path);
  if (!canonical) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto found = nodes_.find(*canonical);
  if (found == nodes_.end()) return std::nullopt;
  return found->second;
}

bool FileTable::is_directory(const std::string& path) const {
  std::string prefix = path == "/" ? path : path + "/";
  std::lock_guard lock(mutex_);
  // Keys are sorted, so the first one not below the prefix is the only one to check. For "/sys/a"
  // the prefix is "/sys/a/": "/sys/a/b" matches, while "/sys/a0" fails the comparison.
  auto after = nodes_.lower_bound(prefix);
  return after != nodes_.end() && after->first.compare(0, prefix.size(), prefix) == 0;
}

std::vector<LockRange> FileTable::locks_held(std::string_view path) const {
  auto node = find(std::string(path));
  return node ? node->locks->held() : std::vector<LockRange>{};
}

void FileTable::set_ownership(std::string_view path, uid_t owner, mode_t permissions) {
  std::string key = canonical_or_die(path);
  std::lock_guard lock(mutex_);
  // The path need not be modelled. The mask drops file type bits, which apply_ownership() takes
  // from the file itself.
  ownership_[key] = Ownership{owner, permissions & 07777};
}

void FileTable::apply_ownership(const std::string& path, struct stat& st) const {
  std::lock_guard lock(mutex_);
  auto found = ownership_.find(path);
  if (found == ownership_.end()) return;
  st.st_uid = found->second.owner;
  st.st_mode = (st.st_mode & S_IFMT) | found->second.permissions;
}

void FileTable::set_root(std::string_view folder) {
  std::string root(folder);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::lock_guard lock(mutex_);
  root_ = std::move(root);
}

void FileTable::clear_root() {
  std::lock_guard lock(mutex_);
  root_.reset();
}

std::optional<std::string> FileTable::redirect(const std::string& path) const {
  std::lock_guard lock(mutex_);
  if (!root_) return std::nullopt;
  // The path brings its own leading slash, so root "/tmp/r" and "/etc/a" give "/tmp/r/etc/a".
  return path == "/" ? *root_ : *root_ + path;
}

}  // namespace ktr::sim
