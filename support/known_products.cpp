/*
 * Two constant tables and the linear searches over them: one pairs product names with numeric IDs,
 * the other gives each path type its key text and cache slot. The exported calls translate
 * products in both directions, and the ktr functions serve lookups inside the library. Nothing
 * here changes at run time, so the lookups need no lock.
 */
#include <ktrbas/support/installpath.h>

#include <strings.h>

#include "support/heap_block.h"
#include "support/install_path_types.h"

extern "C" {

// The count must match the rows: a spare element would have a null pStringID, which strcasecmp
// cannot take.
const KnownProductID pGKnownProductIDS[KTR_KNOWN_PRODUCT_COUNT] = {
    {"rero", KTR_PRODUCT_SUITE},
    {"zuss", 33},
    {"ZUDataEngine", 34},
    {"ferx", 44},
    {"kiv5", 88},
    {"rovazaz", 45},
    {"Instrumentation", KTR_PRODUCT_INSTRUMENTATION},
};

}  // extern "C"

namespace ktr {

namespace {

struct PathTypeInfo {
  u32 type;
  const char* key;  // nullptr: lookups only
  int slot;
};

// Slots follow the cache entry's order: install, INI, variable data, log, configuration tool.
constexpr PathTypeInfo kPathTypes[] = {
    {KTR_PATH_TYPE_INSTALL, "installpath", 0},  {KTR_PATH_TYPE_INI, "inipath", 1},
    {KTR_PATH_TYPE_VARDATA, "vardatapath", 2},  {KTR_PATH_TYPE_LOG, "logpath", 3},
    {KTR_PATH_TYPE_CONFIGTOOL, "configtool", 4}, {KTR_PATH_TYPE_INSTALL_ALIAS, nullptr, 0},
};

const PathTypeInfo* path_type_info(u32 pathType) {
  for (const auto& info : kPathTypes) {
    if (info.type == pathType) return &info;
  }
  return nullptr;
}

}  // namespace

const char* product_string_id(s32 productID) {
  for (const auto& product : pGKnownProductIDS) {
    if (product.productID == productID) return product.pStringID;
  }
  return nullptr;
}

// Null means either an unknown type or the install alias, which has no key; path_type_slot tells
// them apart, with -1 and 0.
const char* path_type_key(u32 pathType) {
  const PathTypeInfo* info = path_type_info(pathType);
  return info ? info->key : nullptr;
}

int path_type_slot(u32 pathType) {
  const PathTypeInfo* info = path_type_info(pathType);
  return info ? info->slot : -1;
}

}  // namespace ktr

extern "C" {

// Case is ignored, so "FERX" gives 44; null and unknown names both give 0.
s32 SUPTMiscProductSIDToID(const astring* stringID) {
  if (stringID == nullptr) return 0;
  for (const auto& product : pGKnownProductIDS) {
    if (strcasecmp(product.pStringID, stringID) == 0) return product.productID;
  }
  return 0;
}

// The caller owns the copy and must free it.
astring* SUPTMiscProductIDToSID(s32 productID) {
  const char* stringID = ktr::product_string_id(productID);
  return stringID ? ktr::heap_copy(stringID) : nullptr;
}

}  // extern "C"
