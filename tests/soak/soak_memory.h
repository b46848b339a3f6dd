// The memory use of a worker: heap bytes in use (what a leak makes grow) and
// the resident set (reported, since allocator caches make it move).
#pragma once

#include <cstdint>

namespace soak {

uint32_t heap_in_use_kib();
uint32_t resident_kib();
uint32_t address_space_kib();
// Whether the build runs under the address sanitizer.
bool under_sanitizer();
// In a sanitizer build, looks for leaked blocks now: false when it found some.
bool no_leaks_now();

}  // namespace soak
