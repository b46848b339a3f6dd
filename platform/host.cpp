/*
 * Keeps the installed host in one atomic pointer; while that is null, host() falls back to
 * linux_host().
 */
#include "platform/host.h"

#include <atomic>

namespace ktr {

namespace {
std::atomic<Host*> g_installedHost{nullptr};
}

Host& host() {
  Host* installed = g_installedHost.load(std::memory_order_acquire);
  return installed ? *installed : linux_host();
}

void set_host(Host* replacement) { g_installedHost.store(replacement, std::memory_order_release); }

}  // namespace ktr
