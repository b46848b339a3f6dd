// The install-path cache: the known products' directories, read once from the
// environment and the registration file, rebuilt when a lookup misses.
#include <ktrbas/support/attach.h>
#include <ktrbas/support/installpath.h>
#include <ktrbas/support/memory.h>
#include <ktrbas/support/sync.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/ascii_case.h"
#include "support/heap_block.h"
#include "support/install_path_types.h"
#include "support/product_install_path.h"
#include "support/registration_file.h"
#include "support/scoped_mutex_lock.h"

extern "C" {

InstallPathEntry* pGInstallPathList = nullptr;
u32 gInstallPathListCount = 0;
void* pGInstallPathListLock = nullptr;

}  // extern "C"

namespace {

static_assert(sizeof(InstallPathEntry) == 44);
static_assert(offsetof(InstallPathEntry, pathSize) == 20);
static_assert(offsetof(InstallPathEntry, productID) == 40);

constexpr int kInstallSlot = 0;
// The other slots, in the order they are read, with their path types.
constexpr struct {
  int slot;
  u32 pathType;
} kDerivedSlots[] = {{1, KTR_PATH_TYPE_INI}, {2, KTR_PATH_TYPE_VARDATA}, {3, KTR_PATH_TYPE_LOG},
                     {4, KTR_PATH_TYPE_CONFIGTOOL}};

// The longest override value taken from the environment.
constexpr size_t kOverrideMax = 255;

// An environment variable that is set and not too long. Overrides move where
// the suite writes its files, so a set-user-ID or set-group-ID process does
// not take them from its caller's environment.
const char* override_variable(const char* name) {
  const char* value = secure_getenv(name);
  return (value != nullptr && std::strlen(value) <= kOverrideMax) ? value : nullptr;
}

// The install path a product's override names ("%sinstallpath", lower case,
// then upper case), or nullptr.
const char* install_path_override(const char* stringID) {
  char name[64];
  int length = std::snprintf(name, sizeof name, "%sinstallpath", stringID);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof name) return nullptr;
  const char* value = override_variable(ktr::to_lower_in_place(name));
  if (value == nullptr) value = override_variable(ktr::to_upper_in_place(name));
  // One found set but empty is ignored.
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

bool set_slot(InstallPathEntry& entry, int slot, const char* path) {
  if (path == nullptr) return true;
  entry.pPath[slot] = ktr::heap_copy(path);
  if (entry.pPath[slot] == nullptr) return false;
  entry.pathSize[slot] = static_cast<u32>(std::strlen(path)) + 1;
  return true;
}

// A product path from the registration file into buffer; false with
// *outOfMemory set when reading ran out of memory.
bool registered_path(const ktr::RegistrationLines& lines, s32 productID, u32 pathType,
                     char (&buffer)[ktr::kInstallPathMax], bool* outOfMemory) {
  u32 size = sizeof buffer;
  s32 status = ktr::registered_product_path(&lines, productID, pathType, buffer, &size);
  if (status == KTR_OUT_OF_MEMORY) *outOfMemory = true;
  return status == KTR_SUCCESS;
}

// Fills one product's entry; false when memory runs out.
bool fill_entry(const ktr::RegistrationLines& lines, InstallPathEntry& entry, s32 productID, const char* stringID) {
  entry.productID = static_cast<u32>(productID);
  bool outOfMemory = false;
  char path[ktr::kInstallPathMax];
  const char* install = install_path_override(stringID);
  if (install == nullptr && registered_path(lines, productID, KTR_PATH_TYPE_INSTALL, path, &outOfMemory)) install = path;
  if (outOfMemory || !set_slot(entry, kInstallSlot, install)) return false;
  for (const auto& derived : kDerivedSlots) {
    const char* found = registered_path(lines, productID, derived.pathType, path, &outOfMemory) ? path : nullptr;
    if (outOfMemory) return false;
    // Where a product records no such path, its install path serves.
    if (!set_slot(entry, derived.slot, found ? found : entry.pPath[kInstallSlot])) return false;
  }
  return true;
}

bool path_exists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

// Destroys and builds the cache again, under the cache lock.
bool rebuild_cache() {
  ktr::ScopedMutexLock cache(pGInstallPathListLock);
  if (!cache.locked()) return false;
  InstallPathCacheDestroy();
  return InstallPathCacheCreate() == TRUE;
}

// The lookup, and after a miss the lookup again on a rebuilt cache. Without
// a buffer the caller only learns the size.
s32 lookup_with_rebuild(s32 productID, u32 pathType, astring* buffer, u32* sizeInOut, bool* rebuildFailed) {
  u32 capacity = *sizeInOut;
  s32 status = InstallPathCacheGetPath(productID, pathType, buffer, sizeInOut);
  if (status == KTR_NOT_FOUND) {
    // The environment or the registration file may have changed since.
    bool rebuilt = rebuild_cache();
    if (rebuildFailed != nullptr) *rebuildFailed = !rebuilt;
    *sizeInOut = capacity;
    status = InstallPathCacheGetPath(productID, pathType, buffer, sizeInOut);
  }
  if (status == KTR_SUCCESS && buffer == nullptr) return KTR_BUFFER_TOO_SMALL;
  return status;
}

}  // namespace

extern "C" {

booln InstallPathCacheCreate(void) {
  if (pGInstallPathList != nullptr) return FALSE;
  auto* list = static_cast<InstallPathEntry*>(SMAllocMem(KTR_KNOWN_PRODUCT_COUNT * sizeof(InstallPathEntry)));
  if (list == nullptr) return FALSE;
  std::memset(list, 0, KTR_KNOWN_PRODUCT_COUNT * sizeof(InstallPathEntry));
  pGInstallPathList = list;
  gInstallPathListCount = 0;
  // Every product's entries come from one reading of the file.
  ktr::RegistrationLines lines;
  if (lines.load(p_gZURegPathFileName) == KTR_OUT_OF_MEMORY) {
    InstallPathCacheDestroy();
    return FALSE;
  }
  for (const auto& product : pGKnownProductIDS) {
    bool filled = fill_entry(lines, list[gInstallPathListCount], product.productID, product.pStringID);
    // The entry made so far counts, so that destroying frees what it holds.
    ++gInstallPathListCount;
    if (!filled) {
      InstallPathCacheDestroy();
      return FALSE;
    }
  }
  return TRUE;
}

void InstallPathCacheDestroy(void) {
  if (pGInstallPathList != nullptr) {
    for (u32 i = 0; i < gInstallPathListCount; ++i) {
      for (int slot = 0; slot < KTR_INSTALL_PATH_SLOTS; ++slot) SMFreeMem(pGInstallPathList[i].pPath[slot]);
    }
    SMFreeMem(pGInstallPathList);
  }
  pGInstallPathList = nullptr;
  gInstallPathListCount = 0;
}

booln InstallPathCacheAttach(void) {
  if (pGInstallPathListLock != nullptr) return TRUE;
  void* lock = OSMutexCreate(nullptr, OS_SYNC_PERMISSION_OWNER_ONLY);
  if (lock == nullptr) return FALSE;
  pGInstallPathListLock = lock;
  bool built;
  {
    ktr::ScopedMutexLock cache(lock);
    built = cache.locked() && InstallPathCacheCreate() == TRUE;
  }
  if (built) return TRUE;
  pGInstallPathListLock = nullptr;
  OSMutexDestroy(lock);
  return FALSE;
}

void InstallPathCacheDetach(void) {
  void* lock = pGInstallPathListLock;
  {
    ktr::ScopedMutexLock cache(lock);
    InstallPathCacheDestroy();
    pGInstallPathListLock = nullptr;
  }
  if (lock != nullptr) OSMutexDestroy(lock);
}

s32 InstallPathCacheGetPath(s32 productID, u32 pathType, astring* buffer, u32* sizeInOut) {
  if (sizeInOut == nullptr) return KTR_BAD_ARGUMENT;
  // Emptied only when it has room for the terminator.
  if (buffer != nullptr && *sizeInOut > 0) buffer[0] = '\0';
  ktr::ScopedMutexLock cache(pGInstallPathListLock);
  if (!cache.locked() || pGInstallPathList == nullptr) {
    *sizeInOut = 0;
    return KTR_NOT_FOUND;
  }
  const InstallPathEntry* entry = nullptr;
  for (u32 i = 0; i < gInstallPathListCount && entry == nullptr; ++i) {
    if (static_cast<s32>(pGInstallPathList[i].productID) == productID) entry = &pGInstallPathList[i];
  }
  int slot = ktr::path_type_slot(pathType);
  if (entry == nullptr || slot < 0 || entry->pPath[slot] == nullptr) {
    *sizeInOut = 0;
    return KTR_NOT_FOUND;
  }
  if (!path_exists(entry->pPath[slot])) {
    *sizeInOut = 0;
    return KTR_WRONG_KIND;
  }
  u32 size = entry->pathSize[slot];
  if (size > *sizeInOut) {
    *sizeInOut = size;
    return KTR_BUFFER_TOO_SMALL;
  }
  if (buffer != nullptr) std::memcpy(buffer, entry->pPath[slot], size);
  *sizeInOut = size;
  return KTR_SUCCESS;
}

s32 SUPTMiscGetPathByProductIDandType(s32 productID, u32 pathType, astring* buffer, u32* sizeInOut) {
  if (sizeInOut == nullptr) return KTR_BAD_ARGUMENT;
  return lookup_with_rebuild(productID, pathType, buffer, sizeInOut, nullptr);
}

s32 SUPTMiscZuInstallPath(astring* buffer, u32 size) {
  bool rebuildFailed = false;
  s32 status = lookup_with_rebuild(KTR_PRODUCT_SUITE, KTR_PATH_TYPE_INSTALL, buffer, &size, &rebuildFailed);
  return rebuildFailed ? KTR_FAILED : status;
}

}  // extern "C"
