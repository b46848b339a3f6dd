// The device attach on the first hardware call of the process.
//
// The attach itself sends requests through the module's request function,
// and those ask GetModuleDeviceHandle, so the device must look attached to
// the attaching thread from the start. Other threads that arrive meanwhile
// wait until the attach has finished and then see its outcome, instead of
// using a device that is still being set up.
#include <ktrbas/device/module.h>
#include <ktrbas/firmware/identity.h>
#include <ktrbas/firmware/mptable.h>
#include <ktrbas/firmware/smbios.h>

#include <pthread.h>

extern "C" {
s32 modDeviceStateG = FERX_STATE_DETACHED;
}

namespace {

pthread_mutex_t g_attachMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_attachDone = PTHREAD_COND_INITIALIZER;
bool g_attachRunning = false;
pthread_t g_attachThread;

// The thread running the attach sees the device as attached; any other
// thread waits for the attach to end. Returns true when the caller is the
// attaching thread.
bool wait_for_running_attach() {
  while (g_attachRunning) {
    if (pthread_equal(g_attachThread, pthread_self())) return true;
    pthread_cond_wait(&g_attachDone, &g_attachMutex);
  }
  return false;
}

}  // namespace

extern "C" {

booln IsModuleDeviceAttached(void) {
  // Fast path once attached; the state only moves back to 0 on a failed
  // attach or at unload. A failed attach clears the state before the running
  // flag, so the state is read again after the flag: a thread that saw the
  // state an attach sets at its start, and then the flag cleared at its end,
  // must not take a failed attach for an attached device.
  if (__atomic_load_n(&modDeviceStateG, __ATOMIC_ACQUIRE) == FERX_STATE_ATTACHED &&
      !__atomic_load_n(&g_attachRunning, __ATOMIC_ACQUIRE) &&
      __atomic_load_n(&modDeviceStateG, __ATOMIC_ACQUIRE) == FERX_STATE_ATTACHED) {
    return TRUE;
  }
  pthread_mutex_lock(&g_attachMutex);
  if (wait_for_running_attach()) {
    pthread_mutex_unlock(&g_attachMutex);
    return TRUE;
  }
  if (modDeviceStateG == FERX_STATE_ATTACHED) {
    pthread_mutex_unlock(&g_attachMutex);
    return TRUE;
  }
  if (modAttachStateG != FERX_STATE_ATTACHED) {
    pthread_mutex_unlock(&g_attachMutex);
    return FALSE;
  }
  // Running first: a thread on the fast path that sees the state attached
  // must also see that the attach is still under way.
  g_attachThread = pthread_self();
  __atomic_store_n(&g_attachRunning, true, __ATOMIC_RELEASE);
  __atomic_store_n(&modDeviceStateG, FERX_STATE_ATTACHED, __ATOMIC_RELEASE);
  pthread_mutex_unlock(&g_attachMutex);

  booln attached = FERXDeviceAttach();

  pthread_mutex_lock(&g_attachMutex);
  // A failed attach is tried again, in full, by the next hardware call.
  if (attached != TRUE) __atomic_store_n(&modDeviceStateG, FERX_STATE_DETACHED, __ATOMIC_RELEASE);
  __atomic_store_n(&g_attachRunning, false, __ATOMIC_RELEASE);
  pthread_cond_broadcast(&g_attachDone);
  pthread_mutex_unlock(&g_attachMutex);
  return attached;
}

booln FERXDeviceAttach(void) {
  FERXModuleContextData* record = pMHCDG;
  if (record == nullptr) return FALSE;
  if (BASDeviceLoad(record) != TRUE) return FALSE;
  // The requests below go through the device just opened and fill the
  // record's cached tables.
  if (SMBIOSGetHostSysInfo() != 0) {
    BASDeviceUnload(record);
    return FALSE;
  }
  SMBIOSGetTableInfo();
  MPSGetTableInfoStruct();
  InitCPUNumPosBitmap();
  return TRUE;
}

booln FERXDeviceDetach(void) {
  if (pMHCDG == nullptr) return FALSE;
  return BASDeviceUnload(pMHCDG);
}

booln BASDeviceLoad(FERXModuleContextData* record) { return KTRBASOpen(record); }

booln BASDeviceUnload(FERXModuleContextData* record) { return KTRBASClose(record); }

}  // extern "C"
