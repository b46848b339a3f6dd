// Product paths read straight from the registration file.
#include <ktrbas/support/attach.h>
#include <ktrbas/support/installpath.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "support/heap_block.h"
#include "support/install_path_types.h"
#include "support/product_install_path.h"
#include "support/registration_file.h"

namespace {

// The suite's own entry, then the products whose parent directory is the suite's.
constexpr const char* kSuiteFallbackKeys[] = {"rero.installpath", "ZUDataEngine.installpath",
                                              "Instrumentation.installpath"};

// "%s.%s" of a product's string ID and a key, or false when it does not fit.
bool entry_name(char (&name)[64], const char* stringID, const char* key) {
  int length = std::snprintf(name, sizeof name, "%s.%s", stringID, key);
  return length > 0 && static_cast<size_t>(length) < sizeof name;
}

}  // namespace

namespace ktr {

s32 registered_key_path(const RegistrationLines* lines, const astring* key, astring* buffer, u32* sizeInOut) {
  if (key == nullptr || buffer == nullptr || sizeInOut == nullptr) return KTR_BAD_ARGUMENT;
  astring* value = nullptr;
  s32 status = lines != nullptr ? lines->find(key, &value)
                                : find_registration_value(p_gZURegPathFileName, key, &value);
  if (status != KTR_SUCCESS) return status;
  HeapBlock<char> owned(value);
  u32 size = static_cast<u32>(std::strlen(value)) + 1;
  if (size > *sizeInOut) {
    *sizeInOut = size;
    return KTR_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, value, size);
  *sizeInOut = size;
  return KTR_SUCCESS;
}

s32 registered_product_path(const RegistrationLines* lines, s32 productID, u32 pathType, astring* buffer,
                            u32* sizeInOut) {
  const char* stringID = product_string_id(productID);
  const char* key = path_type_key(pathType);
  if (stringID == nullptr || key == nullptr) return KTR_BAD_ARGUMENT;
  char name[64];
  if (!entry_name(name, stringID, key)) return KTR_BAD_ARGUMENT;
  u32 capacity = (sizeInOut != nullptr) ? *sizeInOut : 0;
  s32 status = registered_key_path(lines, name, buffer, sizeInOut);
  if (status == KTR_NOT_FOUND && productID == KTR_PRODUCT_SUITE) {
    // The suite's directory: its own entry, else the parent of a product
    // installed inside it. An entry that exists but does not fit ends the
    // search: it is the answer, only too long for the buffer.
    for (size_t i = 0; i < std::size(kSuiteFallbackKeys) && status == KTR_NOT_FOUND; ++i) {
      *sizeInOut = capacity;
      status = registered_key_path(lines, kSuiteFallbackKeys[i], buffer, sizeInOut);
      if (status == KTR_SUCCESS && i > 0) {
        SUPTMiscRemoveTrailingPathSeparator(buffer, sizeInOut);
        SUPTMiscRemoveSubDir(buffer, sizeInOut);
      }
    }
  }
  if (status != KTR_SUCCESS) return status;
  SUPTMiscRemoveTrailingPathSeparator(buffer, sizeInOut);
  return KTR_SUCCESS;
}

}  // namespace ktr

extern "C" {

s32 OSInitInstallPathByKeyName(const astring* key, astring* buffer, u32* sizeInOut) {
  return ktr::registered_key_path(nullptr, key, buffer, sizeInOut);
}

s32 OSInitProductInstallPath(s32 productID, u32 pathType, astring* buffer, u32* sizeInOut) {
  return ktr::registered_product_path(nullptr, productID, pathType, buffer, sizeInOut);
}

}  // extern "C"
