// In-place edits of directory paths.
#include <ktrbas/support/installpath.h>

#include <cstring>

extern "C" {

void SUPTMiscRemoveTrailingPathSeparator(astring* path, u32* sizeOut) {
  if (path == nullptr) return;
  size_t length = std::strlen(path);
  if (length == 0 || path[length - 1] != '/') return;
  path[length - 1] = '\0';
  if (sizeOut != nullptr) *sizeOut = static_cast<u32>(length);
}

void SUPTMiscRemoveSubDir(astring* path, u32* sizeOut) {
  if (path == nullptr) return;
  char* last = std::strrchr(path, '/');
  // A "/" only at the front is the root: nothing to cut.
  if (last == nullptr || last == path) return;
  *last = '\0';
  if (sizeOut != nullptr) *sizeOut = static_cast<u32>(last - path) + 1;
}

}  // extern "C"
