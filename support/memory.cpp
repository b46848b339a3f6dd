// The library's allocator: the system heap, with a failure-injection hook for tests.
#include <ktrbas/support/memory.h>

#include <atomic>
#include <cstdlib>

#include "support/alloc_fault.h"

namespace {

std::atomic<u32> g_failAt{0};
std::atomic<u32> g_counted{0};
std::atomic<bool> g_delivered{false};
// Blocks handed out and not yet freed, counted whether or not injection is on.
std::atomic<s32> g_live{0};

// Counts one allocation; true when this one is to fail.
bool allocation_should_fail() {
  u32 failAt = g_failAt.load(std::memory_order_relaxed);
  if (failAt == 0) return false;
  u32 n = g_counted.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n != failAt) return false;
  g_delivered.store(true, std::memory_order_relaxed);
  return true;
}

}  // namespace

namespace ktr::test {

void fail_nth_allocation(u32 k) {
  g_counted.store(0, std::memory_order_relaxed);
  g_delivered.store(false, std::memory_order_relaxed);
  g_failAt.store(k, std::memory_order_relaxed);
}

u32 allocations_counted() { return g_counted.load(std::memory_order_relaxed); }

bool allocation_failure_delivered() { return g_delivered.load(std::memory_order_relaxed); }

s32 live_allocations() { return g_live.load(std::memory_order_relaxed); }

}  // namespace ktr::test

extern "C" {

void* SMAllocMem(u32 size) {
  if (allocation_should_fail()) return nullptr;
  void* block = std::malloc(size);
  if (block != nullptr) g_live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void* SMReAllocMem(void* pointer, u32 size) {
  if (size != 0 && allocation_should_fail()) return nullptr;
  // NOLINTNEXTLINE(clang-analyzer-optin.portability.UnixAPI): size 0 is passed on as realloc's own rules say
  void* block = std::realloc(pointer, size);
  if (pointer == nullptr && block != nullptr) g_live.fetch_add(1, std::memory_order_relaxed);
  if (pointer != nullptr && size == 0) g_live.fetch_sub(1, std::memory_order_relaxed);
  return block;
}

void SMFreeMem(void* pointer) {
  if (pointer != nullptr) g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(pointer);
}

void SMFreeGeneric(void* pointer) {
  if (pointer != nullptr) g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(pointer);
}

}  // extern "C"
