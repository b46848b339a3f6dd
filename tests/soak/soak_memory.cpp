#include "soak/soak_memory.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The sanitizer's allocator statistics; gcc ships no header for them.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace soak {

uint32_t heap_in_use_kib() {
#if defined(__SANITIZE_ADDRESS__)
  // Live blocks only: the sanitizer's quarantine of freed ones is not counted.
  return static_cast<uint32_t>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
  struct mallinfo2 info = ::mallinfo2();
  return static_cast<uint32_t>(info.uordblks / 1024);
#endif
}

namespace {

// The first two fields of /proc/self/statm, in KiB: size and resident.
uint32_t statm_kib(int field) {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long pages[2] = {0, 0};
  int read = std::fscanf(statm, "%lu %lu", &pages[0], &pages[1]);
  std::fclose(statm);
  if (read != 2) return 0;
  return static_cast<uint32_t>(pages[field] * static_cast<unsigned long>(::sysconf(_SC_PAGESIZE)) / 1024);
}

}  // namespace

uint32_t resident_kib() { return statm_kib(1); }

uint32_t address_space_kib() { return statm_kib(0); }

bool under_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

bool no_leaks_now() {
#if defined(__SANITIZE_ADDRESS__)
  return __lsan_do_recoverable_leak_check() == 0;
#else
  return true;
#endif
}

}  // namespace soak
