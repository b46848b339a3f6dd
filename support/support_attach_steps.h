// The support layer's attach sequence, and test hooks into it.
#pragma once

#include <ktrbas/types.h>

#include <cstddef>
#include <span>

namespace ktr {

struct SupportAttachStep {
  const char* name;
  booln (*attach)();
  void (*detach)();
};

// The steps in attach order; detach runs them backwards.
std::span<const SupportAttachStep> support_attach_steps();

}  // namespace ktr

namespace ktr::test {

// Makes the step at index (counted from 1 in attach order) fail without
// running it; 0 turns this off.
void fail_support_attach_step(size_t index);

// Called with ("attach" or "detach", step name) before each step runs.
using SupportStepObserver = void (*)(const char* action, const char* step);
void observe_support_attach_steps(SupportStepObserver observer);

}  // namespace ktr::test
