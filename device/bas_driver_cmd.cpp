// BAS requests through the module's request function, and the entry points
// built on them.
#include <ktrbas/device/dispatcher.h>
#include <ktrbas/device/module.h>

#include <cstring>

#include "device/request_layout.h"

namespace {

namespace rq = ktr::request;

constexpr u32 kDriverVersionFunction = 0;
constexpr u32 kHostInfoFunction = 1;

// Runs one BAS function on a cleared request: its reply, or nullptr.
bool run_bas_function(u32 function, u8 (&request)[rq::kBasRequestSize]) {
  std::memset(request, 0, sizeof request);
  rq::store32(request, rq::kFunction, function);
  // The request array is both input and output, so the reply replaces the request. A zero return
  // covers only the driver status; the command status is a separate field and must be zero too.
  return BASDriverCmd(request, request) == 0 && rq::command_status(request) == 0;
}

}  // namespace

extern "C" {

s32 BASDriverCmd(void* input, void* output) {
  if (input == nullptr || output == nullptr) return -1;
  s32 handle = GetModuleDeviceHandle();
  FERXDeviceIoControlFN request = pfnUHDeviceIOControlG;
  // Only -1 is refused. The handle 2 that KTRBASOpen stores when there is no device file passes,
  // because the user-mode path answers BAS requests without one.
  if (handle == -1 || request == nullptr) return -1;
  u32 returned = 0;
  auto* out = static_cast<u8*>(output);
  // The request function returns 0 for failure, the reverse of this function, where 0 is success.
  if (request(static_cast<u32>(handle), rq::kBasRequest, input, rq::kBasRequestSize, output, rq::kBasRequestSize,
              &returned, nullptr) == 0) {
    rq::set_driver_status(out, -1);
    return -1;
  }
  return static_cast<s32>(rq::load32(out, rq::kDriverStatus));
}

booln KTRBASDriverVersion(u8* version) {
  if (IsModuleDeviceAttached() != TRUE || version == nullptr) return FALSE;
  u8 request[rq::kBasRequestSize];
  if (!run_bas_function(kDriverVersionFunction, request)) return FALSE;
  version[0] = request[rq::kParameter1];
  version[1] = request[rq::kParameter1 + 1];
  return TRUE;
}

booln KTRBASHostInfo(u8* hostInfo) {
  if (IsModuleDeviceAttached() != TRUE || hostInfo == nullptr) return FALSE;
  u8 request[rq::kBasRequestSize];
  if (!run_bas_function(kHostInfoFunction, request)) return FALSE;
  // The caller's buffer must hold FERX_HOST_INFO_SIZE bytes; it stays untouched when the request
  // fails.
  std::memcpy(hostInfo, request + rq::kParameter1, FERX_HOST_INFO_SIZE);
  return TRUE;
}

}  // extern "C"
