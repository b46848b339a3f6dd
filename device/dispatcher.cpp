// The device request function of the user-mode path: serves CMOS, BAS and
// general requests inside the process and passes the rest to the lower
// request function.
#include <ktrbas/device/dispatcher.h>
#include <ktrbas/device/module.h>

#include <cstring>

#include "device/dispatcher_backends.h"
#include "device/dispatcher_requests.h"
#include "device/request_layout.h"

namespace ktr {
namespace {

namespace rq = request;

// Sub-functions that carry the short 44-byte header: the kernel driver's own
// functions, always passed on.
bool is_short_header_function(u32 subFunction) {
  // Function 52 is also passed on, but it is left out here because it goes through the full-header
  // path.
  return (subFunction >= 33 && subFunction <= 40) || subFunction == 44 ||
         (subFunction >= 48 && subFunction <= 51);
}

// Reads the function field of a general request, so the caller must already know that the input
// reaches past it. Function 44 then needs 44 bytes, function 4 needs 48.
u32 minimum_size(u32 code, const u8* in) {
  if (code == rq::kCmosRequest) return rq::kCmosRequestSize;
  if (code == rq::kBasRequest) return rq::kBasRequestSize;
  return is_short_header_function(rq::load32(in, rq::kFunction)) ? rq::kShortHeaderSize : rq::kHeaderSize;
}

void set_returned(u32* bytesReturned, u32 count) {
  if (bytesReturned != nullptr) *bytesReturned = count;
}

s32 serve_cmos(const u8* in, u8* out, u32* bytesReturned) {
  const DispatcherBackends& backends = dispatcher_backends();
  // Both statuses start as failed, so an unknown function or an absent backend can return at once
  // and still report -1 in each. The return value stays TRUE in those cases, which means a caller
  // learns the outcome from the statuses alone.
  rq::set_driver_status(out, -1);
  rq::set_command_status(out, -1);
  set_returned(bytesReturned, rq::kCmosRequestSize);
  u32 function = rq::load32(in, rq::kFunction);
  u32 indexPort = rq::load32(in, rq::kCmosIndexPort);
  u32 dataPort = rq::load32(in, rq::kCmosDataPort);
  u8 offset = in[rq::kCmosOffset];
  s32 result;
  if (function == 0 && backends.cmos_byte_read != nullptr) {
    result = backends.cmos_byte_read(offset, out + rq::kCmosValue, indexPort, dataPort);
  } else if (function == 1 && backends.cmos_byte_write != nullptr) {
    result = backends.cmos_byte_write(offset, in[rq::kCmosValue], indexPort, dataPort);
  } else {
    return TRUE;
  }
  rq::set_command_status(out, result);
  // A failed port access leaves its result in the command status and the preset -1 in the driver
  // status.
  if (result == 0) rq::set_driver_status(out, 0);
  return TRUE;
}

s32 serve_bas(const u8* in, u8* out, u32* bytesReturned) {
  // The reply starts as a copy of the request, so fields a function does not fill come back as
  // they were sent. The copy is skipped when both are one buffer, as in the calls from
  // run_bas_function.
  if (in != out) std::memmove(out, in, rq::kBasRequestSize);
  rq::set_driver_status(out, 0);
  set_returned(bytesReturned, rq::kBasRequestSize);
  const UHBASDeviceContext& context = device_context();
  switch (rq::load32(in, rq::kFunction)) {
    case 0:
      // KTRBASDriverVersion hands these two bytes to its caller as version[0] and version[1].
      out[rq::kParameter1] = 9;
      out[rq::kParameter1 + 1] = 31;
      break;
    case 1:
      std::memcpy(out + rq::kParameter1, context.hostInfo, sizeof context.hostInfo);
      break;
    case 3:
      std::memcpy(out + rq::kParameter1, context.hostSysInfo, sizeof context.hostSysInfo);
      break;
    default:
      rq::set_command_status(out, KTR_NOT_SUPPORTED);
      // On FALSE, BASDriverCmd overwrites the driver status with -1 and returns -1, although it
      // was set to 0 above.
      return FALSE;
  }
  rq::set_command_status(out, 0);
  return TRUE;
}

// Picks the handler by number. Numbers without a case, such as 5 or 29, end as unsupported; 33 to
// 40, 44 and 48 to 51 never arrive, since serve_general has already passed them on.
s32 serve_by_sub_function(GeneralRequest& request, u32 subFunction) {
  switch (subFunction) {
    case 0: case 24: case 32:
      return serve_memory_read(request);
    case 1:
      return serve_image_write(request);
    case 2:
      return serve_apm_command(request);
    case 4:
      return serve_image_read(request);
    case 10:
      return serve_irq_table_read(request);
    case 11: case 12:
      return serve_pci_find(request, subFunction);
    case 13:
      return serve_pci_config_read(request);
    case 14:
      return serve_pci_config_write(request);
    case 16:
      return serve_vpd_read(request);
    case 20: case 21: case 23: case 28:
      return serve_table_info(request, subFunction);
    case 22:
      return serve_smbios_table_read(request);
    case 26:
      return serve_rci_table_read(request);
    case 27:
      return serve_rci_table_write(request);
    case 31:
      return serve_port_write_read(request);
    case 3: case 52:
      return request.forward();
    default:
      return unsupported(request);
  }
}

s32 serve_general(u32 deviceHandle, u8* in, u32 inSize, u8* out, u32 outSize, u32* bytesReturned,
                  void* reserved) {
  u32 subFunction = rq::load32(in, rq::kFunction);
  // These carry only 44 bytes of header, so they go on untouched; copying a
  // 48-byte header would run past the caller's buffers.
  if (is_short_header_function(subFunction)) {
    return forward_request(deviceHandle, rq::kGeneralRequest, in, inSize, out, outSize, bytesReturned, reserved);
  }
  // Only the 48-byte header is copied, after the size check has shown that both buffers hold it.
  // Data behind the header is left where it is.
  if (in != out) std::memmove(out, in, rq::kHeaderSize);
  rq::set_driver_status(out, 0);
  GeneralRequest request{deviceHandle, in, inSize, out, outSize, bytesReturned, reserved, rq::kHeaderSize};
  // Set before the dispatch so that a refusal of a function above 52 also reports the header's 48
  // bytes. A handler may change request.returned, which is why the count is stored again
  // afterwards.
  set_returned(bytesReturned, request.returned);
  if (subFunction > 52) return unsupported(request);
  s32 result = serve_by_sub_function(request, subFunction);
  // Forwarded requests report their own count.
  if (!request.forwarded) set_returned(bytesReturned, request.returned);
  return result;
}

}  // namespace

s32 GeneralRequest::forward() {
  // Tells serve_general to leave the byte count alone, since the lower function receives the same
  // bytesReturned pointer. The lower function gets the caller's original buffers and sizes, with
  // the header already copied to the output.
  forwarded = true;
  return forward_request(deviceHandle, request::kGeneralRequest, in, inSize, out, outSize, bytesReturned, reserved);
}

s32 unsupported(GeneralRequest& request) {
  request.set_status(KTR_NOT_SUPPORTED);
  return FALSE;
}

// Without an attached context this yields an all-zero one, so serve_bas can copy from it without a
// null check and answers with zero bytes.
const UHBASDeviceContext& device_context() {
  static const UHBASDeviceContext kEmpty = {};
  return pUHCDG != nullptr ? *pUHCDG : kEmpty;
}

s32 forward_request(u32 deviceHandle, u32 code, void* in, u32 inSize, void* out, u32 outSize, u32* bytesReturned,
                    void* reserved) {
  UHBASDeviceContext* context = pUHCDG;
  // With no context or no lower function the request fails with FALSE, and neither the output nor
  // the byte count is written here.
  if (context == nullptr || context->header.pfnLowerIoControl == nullptr) return FALSE;
  return context->header.pfnLowerIoControl(deviceHandle, code, in, inSize, out, outSize, bytesReturned, reserved);
}

}  // namespace ktr

extern "C" {

s32 UHBASDeviceIoControl(u32 deviceHandle, u32 requestCode, void* inBuffer, u32 inSize, void* outBuffer,
                         u32 outSize, u32* bytesReturned, void* reserved) {
  using namespace ktr;
  // Other request codes are handed on before any check, so null buffers and short sizes reach the
  // lower function exactly as the caller gave them.
  if (requestCode != request::kBasRequest && requestCode != request::kCmosRequest &&
      requestCode != request::kGeneralRequest) {
    return forward_request(deviceHandle, requestCode, inBuffer, inSize, outBuffer, outSize, bytesReturned,
                           reserved);
  }
  if (inBuffer == nullptr || outBuffer == nullptr) return FALSE;
  auto* in = static_cast<u8*>(inBuffer);
  auto* out = static_cast<u8*>(outBuffer);
  // The function field must be inside the input before it picks a minimum.
  if (inSize < request::kParameter1) return FALSE;
  u32 minimum = minimum_size(requestCode, in);
  // The output must hold the minimum as well, because the handlers write statuses and a header
  // into it. Function 4 with 48 bytes in and 44 out is refused here, and no status is stored.
  if (inSize < minimum || outSize < minimum) return FALSE;
  if (requestCode == request::kCmosRequest) return serve_cmos(in, out, bytesReturned);
  if (requestCode == request::kBasRequest) return serve_bas(in, out, bytesReturned);
  return serve_general(deviceHandle, in, inSize, out, outSize, bytesReturned, reserved);
}

}  // extern "C"
