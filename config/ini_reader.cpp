// Text values and lists of an INI file: one locked, self-contained scan per call.
#include <cstring>

#include <ktrbas/ini/reader.h>

#include "config/ini_backup.h"
#include "config/ini_input_file.h"
#include "config/ini_line_reader.h"
#include "config/ini_path_lock.h"
#include "config/ini_scan.h"

namespace {

// A value that cannot be had is replaced by the default, cut to the buffer.
void apply_default(astring* buffer, u32* size, const astring* defaultValue, u32 defaultSize) {
  if (defaultValue != nullptr && defaultSize != 0) {
    // n is at least 1, since the caller has refused a zero *size. A default "yes" of 4 bytes in a
    // 3-byte buffer becomes "ye" and a NUL, with *size 3.
    u32 n = defaultSize < *size ? defaultSize : *size;
    std::memcpy(buffer, defaultValue, n);
    buffer[n - 1] = '\0';
    *size = n;
  } else {
    buffer[0] = '\0';
    *size = 0;
  }
}

}  // namespace

extern "C" s32 ReadINIFileValue_astring(const astring* section, const astring* key, astring* buffer, u32* size,
                                        const astring* defaultValue, u32 defaultSize, const astring* path,
                                        booln wait) {
  using namespace ktr::ini;
  if (size == nullptr || buffer == nullptr || path == nullptr || *size == 0 || path[0] == '\0') {
    return KTR_INVALID_PARAMETER;
  }
  // Held until return; file is declared later and so is destroyed before the lock is released.
  PathLock lock;
  s32 status = lock.acquire(path, kLockShared, wait);
  if (status != KTR_SUCCESS) return status;
  // Runs under the lock and before the open, so that the scan sees the file as recovery leaves it.
  // Only running out of memory stops the read here.
  if (recover_backup(path) == KTR_OUT_OF_MEMORY) return KTR_OUT_OF_MEMORY;

  InputFile file;
  if (!file.open(path)) return KTR_CANNOT_OPEN_FOR_READ;
  LineBuffer line;
  bool scanning = line.allocate();
  if (section == nullptr) return scanning ? scan_sections(file.stream(), buffer, size, line) : KTR_FAILED;
  if (key == nullptr) return scanning ? scan_keys(file.stream(), section, buffer, size, line) : KTR_FAILED;
  status = scanning ? scan_value(file.stream(), section, key, buffer, size, line) : KTR_FAILED;
  // *size still holds the capacity here, because scan_value() changes it only for the two statuses
  // left out. A value too large for the buffer reports the size needed instead of giving way to
  // the default.
  if (status != KTR_SUCCESS && status != KTR_BUFFER_TOO_SMALL) apply_default(buffer, size, defaultValue, defaultSize);
  return status;
}
