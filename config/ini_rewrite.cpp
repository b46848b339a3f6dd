// Rewriting an existing INI file through a temporary file and the swap
// through the backup name: at every moment the file or its backup holds a
// complete version.
#include "config/ini_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>

#include "config/ini_format.h"
#include "config/ini_input_file.h"
#include "config/ini_output_file.h"
#include "config/ini_update_steps.h"
#include "support/heap_block.h"
#include "support/safe_open.h"

namespace {

// The rewritten file goes out in blocks of this size.
constexpr u32 kOutputBufferSize = 64 * 1024;

using ktr::ini::InputFile;
using ktr::ini::OutputFile;

// The swap; the mode goes on tmpFd, the moved file's own descriptor, when
// there is one (a name is never opened again to set it).
s32 replace_file(const char* path, const char* tmpPath, int tmpFd) {
  using namespace ktr::ini;
  u32 mode = GetFilePermissions(path, kDefaultFileMode, 1);
  ktr::HeapBlock<char> backup(GetBackupPathFileName(path));
  if (!backup) return KTR_OUT_OF_MEMORY;
  if (std::rename(path, backup.get()) != 0) return KTR_FAILED;
  if (std::rename(tmpPath, path) != 0) return KTR_DUPLICATE;
  if (tmpFd >= 0) ::fchmod(tmpFd, static_cast<mode_t>(mode));
  s32 status = ::unlink(backup.get()) == 0 ? KTR_SUCCESS : KTR_ACCESS_DENIED;
  sync_directory_of(path);
  return status;
}

// The copy with the change, then the swap, once both files are open.
s32 rewrite(InputFile& input, OutputFile& output, const char* section, const char* key, const char* value,
            const char* path, const char* tmpPath) {
  using namespace ktr::ini;
  LineBuffer line;
  if (!line.allocate() || !output.buffer(kOutputBufferSize)) return KTR_FAILED;

  s32 status = copy_to_section(input.stream(), output.stream(), section, key != nullptr, line);
  if (status == KTR_INI_SECTION_NOT_FOUND) {
    input.close();
    output.discard();
    return AppendValue(section, key, value, path);
  }
  if (status != KTR_SUCCESS) return status;
  status = key != nullptr ? update_key(input.stream(), output.stream(), key, value, line)
                          : copy_after_section(input.stream(), output.stream(), line);
  if (status != KTR_SUCCESS) return status;
  // The new version must be on the disk before it replaces the old one.
  if (!output.finish()) return KTR_WRITE_FAILED;
  input.close();
  // The temporary file got the mode when it was opened, from the same file
  // under the same lock: once in place it has it already.
  status = replace_file(path, tmpPath, -1);
  // Once moved into place the temporary name is gone; otherwise remove it.
  if (status == KTR_SUCCESS || status == KTR_ACCESS_DENIED) output.keep();
  return status;
}

}  // namespace

namespace ktr::ini {

s32 update_value_through(const char* section, const char* key, const char* value, const char* path,
                         const char* tmpPath, int tmpFd) {
  u32 mode = GetFilePermissions(path, kDefaultFileMode, 1);
  InputFile input;
  if (!input.open(path, FinalLink::kRootOrSelf)) {
    ::close(tmpFd);
    return KTR_CANNOT_OPEN_FOR_READ;
  }
  OutputFile output;
  if (!output.adopt(tmpFd, tmpPath, mode)) return KTR_NOT_PRESENT;
  return rewrite(input, output, section, key, value, path, tmpPath);
}

}  // namespace ktr::ini

extern "C" {

s32 UpdateValue(const astring* section, const astring* key, const astring* value, const astring* path,
                const astring* tmpPath) {
  using namespace ktr::ini;
  if (section == nullptr || path == nullptr || tmpPath == nullptr) return KTR_INVALID_PARAMETER;
  u32 mode = GetFilePermissions(path, kDefaultFileMode, 1);
  InputFile input;
  // A link at the caller's path is followed only when root or this
  // process's user made it.
  if (!input.open(path, ktr::FinalLink::kRootOrSelf)) return KTR_CANNOT_OPEN_FOR_READ;
  OutputFile output;
  if (!output.create(tmpPath, mode)) return KTR_NOT_PRESENT;
  return rewrite(input, output, section, key, value, path, tmpPath);
}

s32 ReplaceFile(const astring* path, const astring* tmpPath) {
  if (path == nullptr || tmpPath == nullptr) return KTR_INVALID_PARAMETER;
  // The mode is set on the temporary file's own descriptor, taken before the
  // move. A link, FIFO, hard link or another account's file at the name is
  // not moved into place: its mode would be set on whatever it leads to.
  const ktr::SafeOpen how = {O_RDONLY, 0, ktr::FileCheck::kOwnWrite, ktr::FinalLink::kRefuse};
  int fd = ktr::open_checked(tmpPath, how, nullptr);
  if (fd < 0 && (errno == ELOOP || errno == EPERM)) return KTR_DUPLICATE;
  s32 status = replace_file(path, tmpPath, fd);
  if (fd >= 0) ::close(fd);
  return status;
}

}  // extern "C"
