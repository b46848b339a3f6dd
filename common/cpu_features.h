// What the processor offers beyond the i686 baseline the library is built for.
#pragma once

namespace ktr {

// SSE: the cache prefetch hints.
bool cpu_has_sse();
// Carry-less multiplication with the SSE2 registers it works on.
bool cpu_has_clmul();
// SSSE3's byte shuffle, with the SSE2 integer instructions around it.
bool cpu_has_ssse3();

}  // namespace ktr
