// The sync info record: the one heap block that every synchronization handle
// of the layer is.
#include <ktrbas/support/memory.h>
#include <ktrbas/support/sync.h>

#include "support/derived_name.h"

static_assert(sizeof(OSSyncInfo) == 8);
static_assert(offsetof(OSSyncInfo, kind) == 0);
static_assert(offsetof(OSSyncInfo, pName) == 4);

extern "C" {

void* OSSyncInfoAlloc(const astring* name, u32 recordSize, u32 kind) {
  // The header is written into every record, so it must fit.
  if (recordSize < sizeof(OSSyncInfo)) return nullptr;
  if (name == nullptr) {
    auto* record = static_cast<OSSyncInfo*>(SMAllocMem(recordSize));
    if (record == nullptr) return nullptr;
    record->kind = kind;
    record->pName = nullptr;
    return record;
  }
  if (name[0] == '\0') return nullptr;

  char digits[ktr::kDigestDigits + 1];
  u32 digitsSize = sizeof(digits);
  if (SUPTMiscGetUTF8MD5KeyFromStr(name, digits, &digitsSize) != KTR_SUCCESS) return nullptr;

  u32 nameSize = ktr::derived_name_size(kind);
  if (nameSize == 0 || nameSize > OS_SYNC_DERIVED_NAME_MAX) return nullptr;
  if (recordSize > UINT32_MAX - nameSize) return nullptr;

  auto* block = static_cast<char*>(SMAllocMem(recordSize + nameSize));
  if (block == nullptr) return nullptr;
  auto* record = reinterpret_cast<OSSyncInfo*>(block);
  record->kind = kind;
  record->pName = block + recordSize;
  ktr::write_derived_name(kind, digits, record->pName, nameSize);
  return record;
}

}  // extern "C"
