// A calling-interface SMI through the base driver's old device node, for
// systems without its sysfs files.
#include <ktrbas/device/linux_backend.h>
#include <ktrbas/device/module.h>

#include <cstring>

#include "device/base_driver_files.h"
#include "device/calling_interface_layout.h"
#include "device/linux_backend_internal.h"
#include "device/request_layout.h"
#include "device/wiped_block.h"
#include "platform/host.h"

namespace ktr {
namespace {

namespace bd = base_driver;
namespace ci = callintf;
using request::load32;
using request::store32;

// The part common to functions 47 and 57: header, port, code, mark and the
// command as it stands in the caller's input now.
void fill_node_request(u8* node, const u8* in, u32 function, u32 dataLength) {
  store32(node, bd::kNodeStatus, static_cast<u32>(-1));
  store32(node, bd::kNodeFunction, function);
  store32(node, bd::kNodeParameterLength, ci::kNodeParameterBase + dataLength);
  request::store16(node, ci::kNodePort, request::load16(in, ci::kSmiPort));
  node[ci::kNodeCode] = in[ci::kSmiCode];
  store32(node, ci::kNodeMark, ci::kSmiMark);
  store32(node, ci::kNodeCommandLength, ci::kCommandSize);
  std::memcpy(node + ci::kNodeCommand, in + ci::kCommand, ci::kCommandSize);
}

// Sends the request: its status, -1 when the ioctl failed.
s32 send_node_request(s32 handle, u8* node) {
  if (host().ioctl(handle, bd::kNodeRequest, node) != 0) return KTR_FAILED;
  return static_cast<s32>(load32(node, bd::kNodeStatus));
}

s32 plain_command(s32 handle, const LinuxRequest& request) {
  if (request.outSize < ci::kCommand + ci::kCommandSize) return KTR_BUFFER_TOO_SMALL;
  u8 node[ci::kNodeRequestSize] = {};
  fill_node_request(node, request.in, ci::kNodeCommandFunction, 0);
  s32 status = send_node_request(handle, node);
  if (status == KTR_SUCCESS) std::memcpy(request.out + ci::kCommand, node + ci::kNodeCommand, ci::kCommandSize);
  explicit_bzero(node, sizeof node);
  return status;
}

s32 buffer_command(s32 handle, const LinuxRequest& request, const CallIntfArguments& arguments) {
  if (s32 status = check_argument_sizes(request, arguments); status != KTR_SUCCESS) return status;
  if (arguments.data > 0xFFFFFFFFu - ci::kNodeRequestSize) return KTR_FAILED;
  // The driver lays its SMI buffer out as "smi_data" does; the registers get
  // the addresses of the data in it.
  u32 address = AllocateApmKernelBuffer(arguments.data + ci::kSmiBufferHeaderSize);
  if (address == 0) return KTR_FAILED;
  WipedBlock node(ci::kNodeRequestSize + arguments.data);
  if (!node) return KTR_FAILED;
  PointedRegisters registers(request.in, arguments);
  registers.point(address);
  fill_node_request(node.get(), request.in, ci::kNodeBufferCommandFunction, arguments.data);
  std::memcpy(node.get() + ci::kNodeRequestSize, request.in + arguments.fixed, arguments.data);

  s32 status = send_node_request(handle, node.get());
  if (status != KTR_SUCCESS) return status;
  std::memcpy(request.out + ci::kCommand, node.get() + ci::kNodeCommand, ci::kCommandSize);
  clear_argument_registers(request.in, arguments);
  std::memcpy(request.out + arguments.fixed, node.get() + ci::kNodeRequestSize, arguments.data);
  return KTR_SUCCESS;
}

}  // namespace

s32 smi_command_node(const LinuxRequest& request, const CallIntfArguments& arguments) {
  s32 handle = GetModuleDeviceHandle();
  if (bd::no_device_node(handle)) return KTR_NOT_PRESENT;
  return arguments.count == 0 ? plain_command(handle, request) : buffer_command(handle, request, arguments);
}

}  // namespace ktr
