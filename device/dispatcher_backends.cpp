#include "device/dispatcher_backends.h"

#include <atomic>

namespace {

// The back ends this build links; an entry stays empty until its layer is
// part of the library.
constexpr ktr::DispatcherBackends kBuiltIn = {};

std::atomic<const ktr::DispatcherBackends*> g_replacement{nullptr};

}  // namespace

namespace ktr {

const DispatcherBackends& dispatcher_backends() {
  const DispatcherBackends* replacement = g_replacement.load(std::memory_order_acquire);
  return replacement != nullptr ? *replacement : kBuiltIn;
}

}  // namespace ktr

namespace ktr::test {

void set_dispatcher_backends(const DispatcherBackends* backends) {
  g_replacement.store(backends, std::memory_order_release);
}

}  // namespace ktr::test
