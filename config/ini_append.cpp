// Adding a section with one key at the end of a file, creating the file when
// it is missing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <ktrbas/ini/writer.h>

#include "config/ini_format.h"
#include "config/ini_output_file.h"
#include "support/heap_block.h"
#include "support/safe_open.h"

namespace {

bool write_all(int fd, const char* bytes, size_t count) {
  while (count != 0) {
    ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// The lines to append: a line feed after a non-empty file's last line, the
// header and the key line.
char* compose_append(const char* section, const char* key, const char* value, bool afterContent, size_t* length) {
  size_t sectionLength = std::strlen(section);
  size_t keyLength = std::strlen(key);
  size_t valueLength = std::strlen(value);
  size_t total = (afterContent ? 1 : 0) + sectionLength + 3 + keyLength + 1 + valueLength + 1;
  auto* text = static_cast<char*>(SMAllocMem(static_cast<u32>(total + 1)));
  if (text == nullptr) return nullptr;
  char* out = text;
  if (afterContent) *out++ = '\n';
  *out++ = '[';
  std::memcpy(out, section, sectionLength);
  out += sectionLength;
  *out++ = ']';
  *out++ = '\n';
  std::memcpy(out, key, keyLength);
  out += keyLength;
  *out++ = '=';
  std::memcpy(out, value, valueLength);
  out += valueLength;
  *out++ = '\n';
  *out = '\0';
  *length = total;
  return text;
}

}  // namespace

extern "C" s32 AppendValue(const astring* section, const astring* key, const astring* value, const astring* path) {
  using namespace ktr::ini;
  if (section == nullptr || path == nullptr) return KTR_INVALID_PARAMETER;
  // Without a key there is only a section to delete, and it is not there.
  if (value == nullptr || key == nullptr) return KTR_INI_TYPE_MISMATCH;
  u32 size = 0;
  if (GetSizeOfFile(path, &size) != KTR_SUCCESS) size = 0;
  u32 mode = GetFilePermissions(path, kDefaultFileMode, 1);

  // Composed first, so that short memory leaves no file behind.
  size_t length = 0;
  ktr::HeapBlock<char> text(compose_append(section, key, value, size != 0, &length));
  if (!text) return KTR_OUT_OF_MEMORY;
  // Appended to only when it is a regular file of this process's user or
  // root with one link, reached through no link but one that root or this
  // user made: nothing planted at the name is written or chmod-ed.
  bool created = false;
  const ktr::SafeOpen how = {O_WRONLY | O_APPEND | O_CREAT, static_cast<mode_t>(mode & 0666u),
                             ktr::FileCheck::kOwnWrite, ktr::FinalLink::kRootOrSelf};
  int fd = ktr::open_checked(path, how, &created);
  if (fd < 0) return KTR_NOT_PRESENT;
  ::fchmod(fd, static_cast<mode_t>(mode));
  // One write, so that a process killed meanwhile leaves all of it or none;
  // a failed write is cut off again, leaving the file as it was.
  off_t end = ::lseek(fd, 0, SEEK_END);
  bool ok = write_all(fd, text.get(), length) && ::fsync(fd) == 0;
  // Nothing better can be done when the cut fails too; the status says the write failed.
  if (!ok && end >= 0 && ::ftruncate(fd, end) != 0) ok = false;
  ::close(fd);
  if (created) sync_directory_of(path);
  return ok ? KTR_SUCCESS : KTR_WRITE_FAILED;
}
