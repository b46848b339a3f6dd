/*
 * Builds the path of a product's INI file and hands it to the reader or writer that works by path.
 * Both exported functions return product_ini_path()'s failure before any file is touched, so a
 * read whose path cannot be built does not apply the default.
 */
#include "config/ini_product_path.h"

#include <cstring>

#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>
#include <ktrbas/support/installpath.h>

namespace ktr::ini {

namespace {
constexpr u32 kIniPathType = 64;
constexpr char kIniFolder[] = "/ini/";
}  // namespace

s32 product_ini_path(s32 productID, const char* fileName, char* out) {
  if (fileName == nullptr) return KTR_INVALID_PARAMETER;
  u32 size = kProductPathSize;
  // An empty install path counts as a failure, since appending to it would give a path under the
  // root directory.
  if (SUPTMiscGetPathByProductIDandType(productID, kIniPathType, out, &size) != KTR_SUCCESS || out[0] == '\0') {
    return KTR_FAILED;
  }
  size_t nameLength = std::strlen(fileName);
  // The 6 covers the five bytes of "/ini/" and the NUL: with size 100, a name of 150 bytes gives
  // 256 and passes, 151 is refused. The copies below rely on this check.
  if (size + nameLength + 6 > kProductPathSize) return KTR_BUFFER_TOO_SMALL;
  size_t used = std::strlen(out);
  std::memcpy(out + used, kIniFolder, sizeof kIniFolder - 1);
  std::memcpy(out + used + sizeof kIniFolder - 1, fileName, nameLength + 1);
  return KTR_SUCCESS;
}

}  // namespace ktr::ini

extern "C" {

s32 ReadINIPIDFileValue(const astring* section, const astring* key, u32 type, void* value, u32* size,
                        const void* defaultValue, u32 defaultSize, s32 productID, const astring* fileName,
                        booln wait) {
  char path[ktr::ini::kProductPathSize];
  s32 status = ktr::ini::product_ini_path(productID, fileName, path);
  if (status != KTR_SUCCESS) return status;
  return ReadINIPathFileValue(section, key, type, value, size, defaultValue, defaultSize, path, wait);
}

s32 WriteINIPIDFileValue(const astring* section, const astring* key, u32 type, const void* value, u32 valueSize,
                         s32 productID, const astring* fileName, booln wait) {
  char path[ktr::ini::kProductPathSize];
  s32 status = ktr::ini::product_ini_path(productID, fileName, path);
  if (status != KTR_SUCCESS) return status;
  return WriteINIPathFileValue(section, key, type, value, valueSize, path, wait);
}

}  // extern "C"
