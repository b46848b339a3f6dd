// APMAttach and APMDetach: the context exists only when the firmware answers
// the capability query.
#include "device/apm_context.h"

#include <ktrbas/device/apm.h>
#include <ktrbas/device/linux_backend.h>
#include <ktrbas/support/memory.h>
#include <ktrbas/support/sync.h>

#include <cstring>

namespace ktr::apm {
namespace {

Context* g_context = nullptr;

}  // namespace

Context* context() { return g_context; }

}  // namespace ktr::apm

extern "C" {

booln APMAttach(const u8* hostSysInfo) {
  using ktr::apm::Context;
  if (ktr::apm::g_context != nullptr || hostSysInfo == nullptr) return FALSE;
  void* lock = SMMutexCreate(APM_LOCK_NAME);
  if (lock == nullptr) return FALSE;
  auto* context = static_cast<Context*>(SMAllocMem(sizeof(Context)));
  if (context == nullptr) {
    SMMutexDestroy(lock);
    return FALSE;
  }
  context->lock = lock;
  std::memcpy(context->hostSysInfo, hostSysInfo, sizeof context->hostSysInfo);
  // The SMI buffer is made under the mutex so that another process cannot
  // resize it half way.
  u32 address = 0;
  if (SMMutexLock(lock, OS_SYNC_WAIT_FOREVER) == 0) {
    address = AllocateApmKernelBuffer(APM_COMMAND_BUFFER_SIZE);
    SMMutexUnLock(lock);
  }
  if (address == 0) {
    SMFreeMem(context);
    SMMutexDestroy(lock);
    return FALSE;
  }
  ktr::apm::g_context = context;
  u32 capabilities = 0;
  if (APMInitializeQuery(&capabilities) == 0) return TRUE;
  APMDetach();
  return FALSE;
}

booln APMDetach(void) {
  ktr::apm::Context* context = ktr::apm::g_context;
  if (context == nullptr) return TRUE;
  ktr::apm::g_context = nullptr;
  SMMutexDestroy(context->lock);
  SMFreeMem(context);
  return TRUE;
}

}  // extern "C"
