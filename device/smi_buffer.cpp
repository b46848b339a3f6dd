// The physical SMI buffer behind "smi_data": sized through the sysfs files,
// else made through the old device node.
#include <ktrbas/device/linux_backend.h>
#include <ktrbas/device/module.h>

#include <cstring>

#include "device/base_driver_files.h"
#include "device/linux_backend_internal.h"
#include "device/request_layout.h"
#include "platform/host.h"

namespace ktr {

u32 sysfs_smi_buffer_address(u32 size) {
  DriverFile sizeFile(base_driver::kBufferSize, O_RDWR);
  if (!sizeFile.is_open()) return 0;
  // A refused size still leaves the current buffer, which may be big enough.
  (void)sizeFile.write_number_line(size);
  char text[32];
  u32 current = 0;
  if (!sizeFile.rewind() || !sizeFile.read_text(text, sizeof text) || !parse_decimal(text, &current) ||
      current < size) {
    return 0;
  }
  DriverFile addressFile(base_driver::kBufferAddress, O_RDONLY);
  u32 address = 0;
  if (addressFile.read_text(text, sizeof text) && !parse_hex(text, &address)) address = 0;
  return address;
}

}  // namespace ktr

namespace {

u32 node_smi_buffer_address(u32 size) {
  s32 handle = GetModuleDeviceHandle();
  if (ktr::base_driver::no_device_node(handle)) return 0;
  namespace bd = ktr::base_driver;
  u8 request[bd::kMakeBufferRequestSize] = {};
  ktr::request::store32(request, bd::kNodeStatus, static_cast<u32>(-1));
  ktr::request::store32(request, bd::kNodeFunction, bd::kMakeBufferFunction);
  ktr::request::store32(request, bd::kNodeParameterLength, bd::kMakeBufferRequestSize - bd::kNodeHeaderSize);
  ktr::request::store32(request, bd::kMakeBufferWantedSize, size);
  if (ktr::host().ioctl(handle, bd::kNodeRequest, request) != 0) return 0;
  if (ktr::request::load32(request, bd::kNodeStatus) != 0) return 0;
  return ktr::request::load32(request, bd::kMakeBufferAddress);
}

}  // namespace

extern "C" {

u32 AllocateApmKernelBuffer(u32 size) {
  u32 address = ktr::sysfs_smi_buffer_address(size);
  if (address != 0) return address;
  return node_smi_buffer_address(size);
}

}  // extern "C"
