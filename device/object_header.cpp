// The object header: a cleared block of header and payload, made current when
// made, with an optional inter-process lock.
#include <ktrbas/device/module.h>
#include <ktrbas/support/memory.h>
#include <ktrbas/support/sync.h>

#include <cstring>

namespace {

// Builds a zeroed block of header and payload and remembers the newest one in g_currentHeader. The
// lock calls take no block: they act on whichever header is current, so a later allocation
// redirects them. UFERXObjHeaderFree gives back both the mutex and the memory.
constexpr const astring* kObjectName = "ktrbas";
constexpr const astring* kIPLockName = "ktrbasumipcl";

FERXObjHeader* g_currentHeader = nullptr;

}  // namespace

static_assert(sizeof(FERXObjHeader) == 20, "payload follows a 20-byte header");

extern "C" {

void* UFERXObjHeaderAlloc(s32 payloadSize, FERXDeviceIoControlFN lowerIoControl, u16 withIPLock, u8 flags) {
  if (payloadSize < 1 || payloadSize > FERX_OBJ_PAYLOAD_MAX) return nullptr;
  // The range check has ruled out negative sizes, so the cast keeps the value: a 100-byte payload
  // makes a total of 120.
  u32 total = static_cast<u32>(payloadSize) + sizeof(FERXObjHeader);
  auto* header = static_cast<FERXObjHeader*>(SMAllocMem(total));
  if (header == nullptr) return nullptr;
  std::memset(header, 0, total);
  // Exactly TRUE asks for the lock; with other values pIPLock stays null from the clearing.
  if (withIPLock == TRUE) {
    header->pIPLock = SMMutexCreate(kIPLockName);
    if (header->pIPLock == nullptr) {
      SMFreeMem(header);
      return nullptr;
    }
  }
  header->totalSize = total;
  header->pName = kObjectName;
  header->pfnLowerIoControl = lowerIoControl;
  header->flags = flags;
  // Set last, so a failed allocation leaves the earlier header current.
  g_currentHeader = header;
  return header;
}

void UFERXObjHeaderFree(void* block) {
  // Happens for any argument, even null or a block that is not the current one.
  g_currentHeader = nullptr;
  auto* header = static_cast<FERXObjHeader*>(block);
  if (header == nullptr) return;
  if (header->pIPLock != nullptr) SMMutexDestroy(header->pIPLock);
  header->pIPLock = nullptr;
  header->totalSize = 0;
  header->pName = nullptr;
  header->pfnLowerIoControl = nullptr;
  header->flags = 0;
  SMFreeMem(header);
}

void* UFERXObjHeaderGet(void) { return g_currentHeader; }

s32 UFERXObjIPLock(void) {
  return SMMutexLock(g_currentHeader != nullptr ? g_currentHeader->pIPLock : nullptr, OS_SYNC_WAIT_FOREVER);
}

s32 UFERXObjIPUnLock(void) { return SMMutexUnLock(g_currentHeader != nullptr ? g_currentHeader->pIPLock : nullptr); }

}  // extern "C"
