// Restarting or powering off the machine: the system's shutdown command, or
// on a VMware ESX host its power library, with a signal to init as the last
// resort.
#include <ktrbas/support/attach.h>
#include <ktrbas/support/sysservices.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/host.h"

namespace {

constexpr const char* kRestartCommand = "/sbin/shutdown -r now &";
constexpr const char* kPowerOffCommand = "/sbin/shutdown -h now &";

// The host's power library and its request, of the DMTF power state
// management profile (DSP1027).
constexpr const char* kPowerLibrary = "libdsp1027_wrapper.so";
constexpr const char* kPowerLibraryVersioned = "libdsp1027_wrapper.so.0";
constexpr const char* kPowerRequest = "RequestPowerStateChange";
using PowerRequest = s32 (*)(u32 reserved, u32 powerState);
constexpr u32 kPowerCycleOffSoft = 5;
constexpr u32 kOffSoft = 8;
constexpr s32 kRequestCompleted = 0;
constexpr s32 kRequestJobStarted = 0x1000;

// What a shell's exit status is when the shell itself could not be run.
constexpr int kShellNotRun = 127;

booln run_shutdown_command(bool reboot) {
  int status = ktr::host().run_command(reboot ? kRestartCommand : kPowerOffCommand);
  if (status == -1) return FALSE;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kShellNotRun) return FALSE;
  return TRUE;
}

// True when the power library took the request.
bool request_power_state(bool reboot) {
  if (::setenv("USER", "root", 1) != 0) return false;
  ktr::Host& host = ktr::host();
  void* library = host.load_library(kPowerLibrary, RTLD_NOW);
  if (library == nullptr) library = host.load_library(kPowerLibraryVersioned, RTLD_NOW);
  if (library == nullptr) return false;
  bool accepted = false;
  if (void* symbol = host.library_symbol(library, kPowerRequest)) {
    auto request = reinterpret_cast<PowerRequest>(symbol);
    s32 result = request(0, reboot ? kPowerCycleOffSoft : kOffSoft);
    accepted = result == kRequestCompleted || result == kRequestJobStarted;
  }
  host.unload_library(library);
  return accepted;
}

}  // namespace

extern "C" booln OSShutdown(u32 ignored, booln reboot) {
  (void)ignored;
  bool restart = reboot == TRUE;
  if (OSTypeGet() != KTR_OS_TYPE_VMWARE_ESX) return run_shutdown_command(restart);
  if (request_power_state(restart)) return TRUE;
  // The host's init shuts down on these signals.
  return ::kill(1, restart ? SIGTERM : SIGUSR2) == 0 ? TRUE : FALSE;
}
