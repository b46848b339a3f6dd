// The backup of /x/y.ini is /x/y.bak: the bytes after the file name's last
// "." become "bak". Only the file name is edited, so the backup always lies
// in the file's own directory; a name without "." gets ".bak" appended, and
// a name that already ends in ".bak" gets a second ".bak", so the backup
// never names the file itself. The backup's file name is kept within 255
// bytes (the longest name a directory entry may have).
#include "config/ini_backup.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include <ktrbas/ini/reader.h>

#include "support/heap_block.h"
#include "support/safe_open.h"

namespace {

constexpr size_t kMaxFileName = 255;
constexpr std::string_view kBackupExtension = "bak";

char* make_backup_name(const char* path) {
  std::string_view full(path);
  size_t slash = full.rfind('/');
  size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view name = full.substr(nameStart);

  // The stem keeps its final "."; the extension "bak" follows it.
  std::string_view stem;
  bool appendDot = false;
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && name.substr(dot + 1) != kBackupExtension) {
    stem = name.substr(0, dot + 1);
  } else {
    stem = name;
    appendDot = true;
  }
  size_t nameLength = stem.size() + (appendDot ? 1 : 0) + kBackupExtension.size();
  if (nameLength > kMaxFileName) {
    // Only a name without an extension, or one of 252 bytes or more ending in
    // ".bak", gets here: shorten it and append ".bak" (or ".bkp" where the cut
    // name would be the file's own name).
    stem = name.substr(0, kMaxFileName - 4);
    appendDot = true;
    nameLength = kMaxFileName;
  }
  std::string_view extension = kBackupExtension;
  if (appendDot && stem.size() + 4 == name.size() && name.substr(0, stem.size()) == stem &&
      name.substr(stem.size()) == ".bak") {
    extension = "bkp";
  }

  size_t total = nameStart + nameLength;
  auto* backup = static_cast<char*>(SMAllocMem(static_cast<u32>(total + 1)));
  if (backup == nullptr) return nullptr;
  char* out = backup;
  std::memcpy(out, path, nameStart);
  out += nameStart;
  if (!stem.empty()) std::memcpy(out, stem.data(), stem.size());
  out += stem.size();
  if (appendDot) *out++ = '.';
  std::memcpy(out, extension.data(), extension.size());
  out += extension.size();
  *out = '\0';
  return backup;
}

}  // namespace

namespace ktr::ini {

s32 recover_backup(const char* path) {
  HeapBlock<char> backup(GetBackupPathFileName(path));
  if (!backup) return KTR_OUT_OF_MEMORY;
  struct stat st;
  if (::lstat(backup.get(), &st) != 0) return KTR_SUCCESS;
  // The moves of a rewrite leave a file there, or the link root or this
  // process's user had at the path; anything else (a FIFO, another account's
  // link) was planted and would become the file: it is not moved.
  const bool link = S_ISLNK(st.st_mode);
  if (!(S_ISREG(st.st_mode) || (link && ktr::is_root_or_self(st.st_uid)))) return KTR_FAILED;
  return std::rename(backup.get(), path) == 0 ? KTR_SUCCESS : KTR_FAILED;
}

}  // namespace ktr::ini

extern "C" astring* GetBackupPathFileName(const astring* path) {
  if (path == nullptr) return nullptr;
  return make_backup_name(path);
}
