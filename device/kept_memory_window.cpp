#include "device/kept_memory_window.h"

#include <ktrbas/device/memport.h>
#include <pthread.h>

#include <cstring>

namespace ktr {

namespace {

pthread_mutex_t g_windowMutex = PTHREAD_MUTEX_INITIALIZER;
PhysicalMemoryMapRecord g_window{};

bool window_holds(u32 address, u32 length) {
  return g_window.pMapped != nullptr && address >= g_window.physicalOffset &&
         u64{address - g_window.physicalOffset} + length <= g_window.length;
}

void unmap_window() {
  if (g_window.pMapped != nullptr) PhysicalMemoryUnmap(&g_window);
  g_window = PhysicalMemoryMapRecord{};
}

class WindowLock {
 public:
  WindowLock() { pthread_mutex_lock(&g_windowMutex); }
  ~WindowLock() { pthread_mutex_unlock(&g_windowMutex); }
  WindowLock(const WindowLock&) = delete;
  WindowLock& operator=(const WindowLock&) = delete;
};

}  // namespace

booln read_through_kept_window(u32 address, void* buffer, u32 length) {
  WindowLock lock;
  if (!window_holds(address, length)) {
    unmap_window();
    s32 descriptor = PhysicalMemoryOpen(PHYS_MEM_OPEN_READ);
    if (descriptor < 0) return FALSE;
    PhysicalMemoryMapRecord window{nullptr, address, length};
    bool mapped = PhysicalMemoryMap(descriptor, &window, PHYS_MEM_MAP_READ) == 0;
    // The mapping outlives the descriptor.
    PhysicalMemoryClose(descriptor);
    if (!mapped) return FALSE;
    g_window = window;
    if (!window_holds(address, length)) return FALSE;
  }
  std::memcpy(buffer, static_cast<const u8*>(g_window.pMapped) + (address - g_window.physicalOffset), length);
  return TRUE;
}

void release_kept_window() {
  WindowLock lock;
  unmap_window();
}

}  // namespace ktr
