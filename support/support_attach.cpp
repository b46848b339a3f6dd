// The support layer's attach and detach: a use count around a fixed sequence
// of steps, undone in reverse order when one fails.
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/support/attach.h>
#include <ktrbas/support/installpath.h>
#include <ktrbas/support/library.h>
#include <ktrbas/support/network.h>
#include <ktrbas/support/sync.h>
#include <ktrbas/support/thread.h>
#include <ktrbas/text/format.h>

#include <atomic>
#include <iterator>

#include "support/support_attach_steps.h"

extern "C" {
s32 g_KTSUPTUseCount = 0;
}

namespace {

// The format lock remembers a failed first attach and would refuse every
// later one; its detach clears that, so that a later attach of the layer
// tries again like every other step.
booln attach_format_lock() {
  if (OSvsnprfAttach() == TRUE) return TRUE;
  OSvsnprfDetach();
  return FALSE;
}

// The OS attach comes first: the install-path cache and the IPC directory
// read the registration file it finds.
constexpr ktr::SupportAttachStep kSteps[] = {
    {"OSSuptAttach", OSSuptAttach, OSSuptDetach},
    {"InstallPathCacheAttach", InstallPathCacheAttach, InstallPathCacheDetach},
    {"IPSuptAttach", IPSuptAttach, IPSuptDetach},
    {"OSSyncInfoAttach", OSSyncInfoAttach, OSSyncInfoDetach},
    {"OSCriticalSectionAttach", OSCriticalSectionAttach, OSCriticalSectionDetach},
    {"OSFileLogMaxSizeRBTAttach", OSFileLogMaxSizeRBTAttach, OSFileLogMaxSizeRBTDetach},
    {"OSvsnprfAttach", attach_format_lock, OSvsnprfDetach},
    {"DLFactoryAttach", DLFactoryAttach, DLFactoryDetach},
};
constexpr size_t kStepCount = std::size(kSteps);

std::atomic<size_t> g_failingStep{0};
std::atomic<ktr::test::SupportStepObserver> g_observer{nullptr};

void notify(const char* action, const ktr::SupportAttachStep& step) {
  if (auto observer = g_observer.load(std::memory_order_relaxed)) observer(action, step.name);
}

bool attach_step(size_t index) {
  notify("attach", kSteps[index]);
  if (g_failingStep.load(std::memory_order_relaxed) == index + 1) return false;
  return kSteps[index].attach() == TRUE;
}

void detach_step(size_t index) {
  notify("detach", kSteps[index]);
  kSteps[index].detach();
}

}  // namespace

namespace ktr {

std::span<const SupportAttachStep> support_attach_steps() { return kSteps; }

}  // namespace ktr

namespace ktr::test {

void fail_support_attach_step(size_t index) { g_failingStep.store(index, std::memory_order_relaxed); }

void observe_support_attach_steps(SupportStepObserver observer) {
  g_observer.store(observer, std::memory_order_relaxed);
}

}  // namespace ktr::test

extern "C" {

booln KTSUPTAttach(void) {
  s32 before = g_KTSUPTUseCount;
  if (++g_KTSUPTUseCount > 1) return TRUE;
  size_t done = 0;
  while (done < kStepCount && attach_step(done)) ++done;
  if (done == kStepCount) return TRUE;
  // The failed step cleaned up after itself; undo the ones before it.
  while (done > 0) detach_step(--done);
  g_KTSUPTUseCount = before;
  return FALSE;
}

booln KTSUPTDetach(void) {
  if (--g_KTSUPTUseCount > 0) return TRUE;
  // A detach without an attach must not leave the count negative, or the
  // next attach would count wrong and attach twice.
  g_KTSUPTUseCount = 0;
  for (size_t i = kStepCount; i > 0; --i) detach_step(i - 1);
  return TRUE;
}

}  // extern "C"
