#include "common/cpu_features.h"

namespace ktr {

// __builtin_cpu_init makes the answers valid even when asked from a
// constructor that runs before the runtime's own.
bool cpu_has_sse() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse");
}

bool cpu_has_clmul() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
}

bool cpu_has_ssse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse2");
}

}  // namespace ktr
