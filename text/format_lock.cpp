// The format lock and the locked entry points. One unnamed mutex serializes
// every OSvsnprintf call in the process; a lock that cannot be taken does not
// stop the formatting.
#include <ktrbas/support/sync.h>
#include <ktrbas/text/format.h>

#include "text/format_engine.h"

namespace {

constexpr u32 kWaitForever = 0xFFFFFFFF;

}  // namespace

extern "C" {

void* pGOSvsnprfLock = nullptr;
booln bGOSvsnprfInit = FALSE;
booln bGOSvsnprfInitStatus = FALSE;

booln OSvsnprfAttach(void) {
  if (bGOSvsnprfInit == TRUE) return bGOSvsnprfInitStatus;
  bGOSvsnprfInit = TRUE;
  pGOSvsnprfLock = SMMutexCreate(nullptr);
  if (pGOSvsnprfLock) bGOSvsnprfInitStatus = TRUE;
  return bGOSvsnprfInitStatus;
}

void OSvsnprfDetach(void) {
  if (bGOSvsnprfInit != TRUE) return;
  bGOSvsnprfInit = FALSE;
  bGOSvsnprfInitStatus = FALSE;
  // Cleared before it is destroyed: a formatting call never picks up a
  // handle that is being freed.
  void* lock = pGOSvsnprfLock;
  pGOSvsnprfLock = nullptr;
  SMMutexDestroy(lock);
}

s32 OSvsnprintf(astring* buffer, u32 size, booln* truncated, const astring* format,
                va_list args) {
  void* lock = pGOSvsnprfLock;
  bool locked = lock && SMMutexLock(lock, kWaitForever) == KTR_SUCCESS;
  s32 result = ktr::fmt::format(buffer, size, truncated, format, args);
  if (locked) SMMutexUnLock(lock);
  return result;
}

s32 OSsnprintf(astring* buffer, u32 size, const astring* format, ...) {
  va_list args;
  va_start(args, format);
  s32 result = OSvsnprintf(buffer, size, nullptr, format, args);
  va_end(args);
  return result;
}

}  // extern "C"
