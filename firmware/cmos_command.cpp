// CMOSCmd: one CMOS request through the module's request function.
#include "firmware/cmos_command.h"

#include <ktrbas/device/module.h>
#include <ktrbas/firmware/smbios_cmd.h>

#include <cstddef>

#include "device/request_layout.h"

// The request crosses the device call as raw bytes of CMOS_REQUEST_SIZE, so the struct must match
// the layout offsets exactly; a moved or resized field stops the build here.
static_assert(sizeof(CMOSRequest) == CMOS_REQUEST_SIZE);
static_assert(offsetof(CMOSRequest, driverStatus) == ktr::request::kDriverStatus);
static_assert(offsetof(CMOSRequest, commandStatus) == ktr::request::kCommandStatus);
static_assert(offsetof(CMOSRequest, function) == ktr::request::kFunction);
static_assert(offsetof(CMOSRequest, indexPort) == ktr::request::kCmosIndexPort);
static_assert(offsetof(CMOSRequest, dataPort) == ktr::request::kCmosDataPort);
static_assert(offsetof(CMOSRequest, cmosOffset) == ktr::request::kCmosOffset);
static_assert(offsetof(CMOSRequest, value) == ktr::request::kCmosValue);

namespace ktr::fw {
namespace {

// value goes in and comes out, but is overwritten only on success, so after a failed read
// SMBIOSCMOSCkSum still sums the 0 it preset. cmos_write takes its value by copy, so the reply
// never reaches its caller.
s32 cmos_access(u32 function, u16 indexPort, u16 dataPort, u8 offset, u8& value) {
  CMOSRequest request = {};
  request.function = function;
  request.indexPort = indexPort;
  request.dataPort = dataPort;
  request.cmosOffset = offset;
  request.value = value;
  // One struct serves as request and reply. CMOSCmd returns the driver status; the command status
  // is separate and must be 0 too.
  if (CMOSCmd(&request, &request) != 0 || request.commandStatus != 0) return -1;
  value = request.value;
  return 0;
}

}  // namespace

s32 cmos_read(u16 indexPort, u16 dataPort, u8 offset, u8& value) {
  return cmos_access(CMOS_FUNCTION_READ, indexPort, dataPort, offset, value);
}

s32 cmos_write(u16 indexPort, u16 dataPort, u8 offset, u8 value) {
  return cmos_access(CMOS_FUNCTION_WRITE, indexPort, dataPort, offset, value);
}

}  // namespace ktr::fw

extern "C" {

s32 CMOSCmd(CMOSRequest* request, CMOSRequest* reply) {
  if (request == nullptr || reply == nullptr) return -1;
  // This comes before the send pointer is read, so a pointer set during the attach is seen.
  s32 handle = GetModuleDeviceHandle();  // attaches the device on first use
  FERXDeviceIoControlFN send = pfnUHDeviceIOControlG;
  u32 returned = 0;
  // A send result of 0 means failure, the reverse of the 0-for-success returned here.
  if (send == nullptr || send(static_cast<u32>(handle), ktr::request::kCmosRequest, request, CMOS_REQUEST_SIZE, reply,
                              CMOS_REQUEST_SIZE, &returned, nullptr) == 0) {
    reply->driverStatus = -1;
    return -1;
  }
  return reply->driverStatus;
}

}  // extern "C"
