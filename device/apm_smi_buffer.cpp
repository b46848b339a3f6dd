/*
 * Finds the physical address of an SMI buffer that holds at least the wanted size. The sysfs path
 * writes the size, reads back what the driver now reports and only then reads the address file; if
 * any step fails, one ioctl on the device node asks for the same thing. Failure on both paths
 * comes out as 0, so 0 can't serve as an address.
 */
#include "device/apm_smi_buffer.h"

#include <ktrbas/device/module.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/request_layout.h"
#include "platform/host.h"

namespace ktr::apm {
namespace {

constexpr const char* kBufferSize = "/sys/devices/platform/revuvo/smi_data_buf_size";
constexpr const char* kBufferAddress = "/sys/devices/platform/revuvo/smi_data_buf_phys_addr";
constexpr u32 kMakeBufferRequestSize = 28;
constexpr u32 kMakeBufferParameterLength = 8;
constexpr u32 kWantedSize = 24;

// Reads a short text from the start of a file; false when nothing came.
bool read_text(int fd, char* text, size_t capacity) {
  // The size file is read through the descriptor that has just been written, so the offset has to
  // return to 0 first.
  if (host().lseek(fd, 0, SEEK_SET) != 0) return false;
  ssize_t n;
  do {
    n = host().read(fd, text, capacity - 1);
  } while (n == -1 && errno == EINTR);
  if (n <= 0) return false;
  text[n] = '\0';
  return true;
}

}  // namespace

u32 sysfs_smi_buffer(u32 size) {
  KernelFile sizeFile(kBufferSize, O_RDWR);
  if (sizeFile.fd() == -1) return 0;
  char text[32];
  int length = std::snprintf(text, sizeof text, "%u\n", size);
  if (host().write(sizeFile.fd(), text, static_cast<size_t>(length)) != length) return 0;
  if (!read_text(sizeFile.fd(), text, sizeof text)) return 0;
  char* end = nullptr;
  unsigned long current = std::strtoul(text, &end, 10);
  // The size read back decides, not the successful write: for a wanted 4096, "2048" is refused and
  // "8192" accepted.
  if (end == text || current < size) return 0;
  KernelFile addressFile(kBufferAddress, O_RDONLY);
  if (addressFile.fd() == -1 || !read_text(addressFile.fd(), text, sizeof text)) return 0;
  unsigned long address = std::strtoul(text, &end, 16);
  if (end == text) return 0;
  return static_cast<u32>(address);
}

u32 smi_buffer(u32 size) {
  if (u32 address = sysfs_smi_buffer(size); address != 0) return address;
  s32 handle = GetModuleDeviceHandle();
  if (!is_device_node(handle)) return 0;
  u8 request[kMakeBufferRequestSize] = {};
  // Preset to -1 so that a request the driver leaves unanswered does not read as success.
  request::store32(request, kNodeStatus, static_cast<u32>(-1));
  request::store32(request, kNodeFunction, kNodeFunctionMakeBuffer);
  request::store32(request, kNodeLength, kMakeBufferParameterLength);
  request::store32(request, kWantedSize, size);
  if (host().ioctl(handle, kNodeRequest, request) != 0 || request::load32(request, kNodeStatus) != 0) return 0;
  return request::load32(request, kNodeFirstParameter);
}

}  // namespace ktr::apm
