#include "config/ini_work_paths.h"

#include <cstring>

namespace ktr::ini {

u32 work_buffer_size(size_t pathLength) {
  return pathLength + 1 > 255 ? static_cast<u32>(pathLength + 257) : 512;
}

bool split_directory(const char* path, char* directory) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::strcpy(directory, ".");  // NOLINT(clang-analyzer-security.insecureAPI.strcpy): a literal into a work buffer
    return true;
  }
  if (slash[1] == '\0') return false;
  // A file at the root keeps its temporary file beside it, on its own file
  // system, so that the swap can be a rename.
  if (slash == path) {
    std::strcpy(directory, "/");  // NOLINT(clang-analyzer-security.insecureAPI.strcpy): a literal into a work buffer
    return true;
  }
  size_t n = static_cast<size_t>(slash - path);
  std::memcpy(directory, path, n);
  directory[n] = '\0';
  return true;
}

}  // namespace ktr::ini
