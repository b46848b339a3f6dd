// The process-wide table of the logs' maximum sizes: made when the support
// layer attaches, freed with every entry when it detaches.
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/support/attach.h>
#include <ktrbas/support/memory.h>

#include <cstddef>
#include <cstring>

#include "eventlog/log_size_table.h"
#include "support/locked_table.h"

static_assert(sizeof(ktr::LogSizeEntry) == 260);
static_assert(offsetof(ktr::LogSizeEntry, maxSize) == 256);

namespace {
constexpr u32 kVMwareLogMaxSizeMin = 0x20000;
}

extern "C" {

u32 gSMLogMaxSizeMin = 0x100000;
u32 gSMLogMaxSizeMax = 0x400000;
RedBlackTreeNode* pEventFileLogSizeRBTree = nullptr;
void* pEventFileLogSizeRBTLock = nullptr;
booln bGOSFileLogMaxSizeRBTInit = FALSE;
booln bGOSFileLogMaxSizeRBTInitStatus = FALSE;

}  // extern "C"

namespace {
const ktr::LockedTable kTable = {&pEventFileLogSizeRBTree, &pEventFileLogSizeRBTLock, &bGOSFileLogMaxSizeRBTInit,
                                 &bGOSFileLogMaxSizeRBTInitStatus};
}  // namespace

extern "C" {

s32 EvtLogMaxSizeNodeFindRBTWalk(const void* path, const void* entry) {
  return std::strcmp(static_cast<const char*>(path), static_cast<const ktr::LogSizeEntry*>(entry)->path);
}

// Insertion orders exactly as finding does.
s32 EvtLogMaxSizeNodeInsertRBTWalk(const void* path, const void* entry) {
  return EvtLogMaxSizeNodeFindRBTWalk(path, entry);
}

s32 EventFileLogSizeRBTNodeWalkRemove(void*, void* entry) {
  SMFreeMem(entry);
  return 0;
}

booln OSFileLogMaxSizeRBTAttach(void) {
  return ktr::attach_locked_table(kTable, [] {
    if (OSTypeGet() == KTR_OS_TYPE_VMWARE_ESX) gSMLogMaxSizeMin = kVMwareLogMaxSizeMin;
  });
}

void OSFileLogMaxSizeRBTDetach(void) { ktr::detach_locked_table(kTable, EventFileLogSizeRBTNodeWalkRemove); }

}  // extern "C"
