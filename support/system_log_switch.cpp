// The suite's installation file can turn the system log off:
// OSLOG=disable in its section [installed].
#include <ktrbas/ini/reader.h>
#include <ktrbas/support/sysservices.h>

#include <atomic>
#include <cstring>

#include "support/host_stream.h"
#include "support/system_log_switch.h"

namespace {

constexpr const char* kInstallFile = "/opt/quon/hostwd/etc/hostwd-zuilcore/install.ini";
constexpr const char* kSection = "installed";
constexpr const char* kKey = "OSLOG";
constexpr const char* kDisabled = "disable";
constexpr u32 kValueSize = 64;

constexpr s32 kNotRead = 1;
constexpr s32 kLogOn = 0;
constexpr s32 kLogOff = -1;

// Read without a lock: two first requests at once read the same file alike.
std::atomic<s32> logState{kNotRead};

}  // namespace

extern "C" s32 OSLogEnabled(void) {
  // A fixed system path: read through the machine in use, as a stream for
  // the INI scanner. The value is taken as it stands in the file.
  ktr::HostStream file(kInstallFile);
  if (file.stream() == nullptr) return kLogOn;
  char value[kValueSize];
  u32 size = sizeof value;
  if (GetValue(kSection, kKey, value, &size, file.stream()) != KTR_SUCCESS) return kLogOn;
  return std::strcmp(value, kDisabled) == 0 ? kLogOff : kLogOn;
}

namespace ktr {

s32 system_log_state() {
  s32 state = logState.load(std::memory_order_relaxed);
  if (state == kNotRead) {
    state = OSLogEnabled();
    logState.store(state, std::memory_order_relaxed);
  }
  return state;
}

void test::reset_system_log_state() { logState.store(kNotRead, std::memory_order_relaxed); }

}  // namespace ktr
