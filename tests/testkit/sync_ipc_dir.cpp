/*
 * Ties the layer's process-wide IPC names to a temporary folder for the object's life, aborting
 * when setup fails, and exposes the layer's own name digest.
 */
#include "testkit/sync_ipc_dir.h"

#include <sys/stat.h>

#include <cstdlib>

#include <ktrbas/support/sync.h>

#include "support/ipc_names.h"

namespace ktr::testkit {

SyncIpcDir::SyncIpcDir() : ipc_(root_.file(".ipc")) {
  if (::mkdir(ipc_.c_str(), 0755) != 0 || !ktr::ipc_names_set(root_.path().c_str())) std::abort();
}

SyncIpcDir::~SyncIpcDir() { ktr::ipc_names_clear(); }

std::string digest_digits(const char* name) {
  // Holds 32 digits and the terminating zero.
  char digits[33] = {};
  u32 size = sizeof(digits);
  if (SUPTMiscGetUTF8MD5KeyFromStr(name, digits, &size) != KTR_SUCCESS) return {};
  return digits;
}

}  // namespace ktr::testkit
