/*
 * Gives simulated files descriptor numbers that the kernel really allocated, so they cannot
 * collide with the process's real ones. One mutex guards two maps: simulated open files, and the
 * paths of tracked real descriptors.
 */
#include "sim/descriptor_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ktr::sim {

DescriptorTable::~DescriptorTable() {
  // The table owns the placeholder descriptors, so those never released are closed here.
  for (auto& [fd, file] : open_) ::close(fd);
}

int DescriptorTable::open(const FileTable::Node& node, const std::string& path, int flags) {
  auto file = std::make_shared<OpenFile>();
  file->node = node;
  file->path = path;
  file->flags = flags;
  std::lock_guard lock(mutex_);
  // Reserved under the lock, so a number is never seen before it is mapped.
  int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) return -errno;
  open_[fd] = std::move(file);
  // The kernel reuses closed numbers, so this one may still carry the path of an earlier real
  // file.
  real_.erase(fd);
  return fd;
}

std::shared_ptr<OpenFile> DescriptorTable::find(int fd) const {
  std::lock_guard lock(mutex_);
  auto found = open_.find(fd);
  return found == open_.end() ? nullptr : found->second;
}

std::shared_ptr<OpenFile> DescriptorTable::release(int fd) {
  std::lock_guard lock(mutex_);
  auto found = open_.find(fd);
  if (found == open_.end()) return nullptr;
  std::shared_ptr<OpenFile> file = std::move(found->second);
  // The mapping goes before the close: once closed, the number can be handed to a real file at
  // once. Callers still holding the shared_ptr keep the OpenFile alive.
  open_.erase(found);
  ::close(fd);
  return file;
}

size_t DescriptorTable::open_count() const {
  std::lock_guard lock(mutex_);
  return open_.size();
}

void DescriptorTable::track_real(int fd, const std::string& path) {
  std::lock_guard lock(mutex_);
  real_[fd] = path;
}

std::optional<std::string> DescriptorTable::real_path(int fd) const {
  std::lock_guard lock(mutex_);
  auto found = real_.find(fd);
  if (found == real_.end()) return std::nullopt;
  return found->second;
}

void DescriptorTable::forget_real(int fd) {
  std::lock_guard lock(mutex_);
  real_.erase(fd);
}

}  // namespace ktr::sim
