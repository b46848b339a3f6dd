// Rewriting an existing INI file through a temporary file and the swap
// through the backup name: at every moment the file or its backup holds a
// complete version.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>

#include "config/ini_format.h"
#include "config/ini_input_file.h"
#include "config/ini_output_file.h"
#include "config/ini_update_steps.h"
#include "support/heap_block.h"

namespace {

// The rewritten file goes out in blocks of this size.
constexpr u32 kOutputBufferSize = 64 * 1024;

}  // namespace

extern "C" {

s32 UpdateValue(const astring* section, const astring* key, const astring* value, const astring* path,
                const astring* tmpPath) {
  using namespace ktr::ini;
  if (section == nullptr || path == nullptr || tmpPath == nullptr) return KTR_INVALID_PARAMETER;
  u32 mode = GetFilePermissions(path, kDefaultFileMode, 1);
  InputFile input;
  if (!input.open(path)) return KTR_CANNOT_OPEN_FOR_READ;
  OutputFile output;
  if (!output.create(tmpPath, mode)) return KTR_NOT_PRESENT;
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
  status = ReplaceFile(path, tmpPath);
  // Once moved into place the temporary name is gone; otherwise remove it.
  if (status == KTR_SUCCESS || status == KTR_ACCESS_DENIED) output.keep();
  return status;
}

s32 ReplaceFile(const astring* path, const astring* tmpPath) {
  using namespace ktr::ini;
  if (path == nullptr || tmpPath == nullptr) return KTR_INVALID_PARAMETER;
  u32 mode = GetFilePermissions(path, kDefaultFileMode, 1);
  ktr::HeapBlock<char> backup(GetBackupPathFileName(path));
  if (!backup) return KTR_OUT_OF_MEMORY;
  if (std::rename(path, backup.get()) != 0) return KTR_FAILED;
  if (std::rename(tmpPath, path) != 0) return KTR_DUPLICATE;
  int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    ::fchmod(fd, static_cast<mode_t>(mode));
    ::close(fd);
  }
  s32 status = ::unlink(backup.get()) == 0 ? KTR_SUCCESS : KTR_ACCESS_DENIED;
  sync_directory_of(path);
  return status;
}

}  // extern "C"
