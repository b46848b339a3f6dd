// APMMemoryWrite and APMMemoryRead: an APM command into the base driver's SMI
// buffer and its reply out of it, through "smi_data" or the old device node.
#include <ktrbas/device/apm.h>
#include <ktrbas/device/module.h>

#include <cstring>
#include <limits>

#include "device/base_driver_files.h"
#include "device/driver_file.h"
#include "device/linux_backend_internal.h"
#include "device/request_layout.h"
#include "device/wiped_block.h"
#include "platform/host.h"

namespace ktr::apm {
namespace {

namespace bd = base_driver;

// The SMI buffer holds the command and, in the long form, a descriptor of
// the data that follows the fixed area.
constexpr u32 kFixedArea = APM_COMMAND_BUFFER_SIZE;
constexpr u8 kLongFormBit = 0x80;
constexpr u32 kLongHead = APM_LONG_FORM_MIN_LENGTH;
constexpr u32 kLongDescriptorCount = 4;  // u16 = 1
constexpr u32 kLongDataLength = 6;       // u32 = length - 4
constexpr u32 kLongDataAddress = 10;     // u32 = buffer address + 198
constexpr u32 kLongReserved = 14;        // u32 = 0

// Device node requests: the write (function 49) carries the command after a
// 28-byte head and answers the buffer's address, the read (function 48)
// answers the reply after a 24-byte head; each has one spare byte.
constexpr u32 kNodeWriteFunction = 49;
constexpr u32 kNodeWriteAddressAt = 20;
constexpr u32 kNodeWriteLengthAt = 24;
constexpr u32 kNodeWriteCommandAt = 28;
constexpr u32 kNodeWriteExtra = 29;
constexpr u32 kNodeReadFunction = 48;
constexpr u32 kNodeReadLengthAt = 20;
constexpr u32 kNodeReadReplyAt = 24;
constexpr u32 kNodeReadExtra = 25;

bool long_form(const u8* buffer) { return (buffer[0] & kLongFormBit) != 0; }

// A command the SMI buffer can carry: not empty, a long-form one at least as
// long as its head, and small enough that its requests fit 32 bits.
bool placeable(const u8* buffer, u32 length) {
  if (buffer == nullptr || length == 0) return false;
  if (length > std::numeric_limits<u32>::max() - kFixedArea) return false;
  return !long_form(buffer) || length >= kLongHead;
}

void build(const u8* command, u32 length, u32 address, u8* smi) {
  if (!long_form(command)) {
    std::memcpy(smi, command, length);
    return;
  }
  std::memcpy(smi, command, kLongHead);
  request::store16(smi, kLongDescriptorCount, 1);
  request::store32(smi, kLongDataLength, length - kLongHead);
  request::store32(smi, kLongDataAddress, address + kFixedArea);
  request::store32(smi, kLongReserved, 0);
  std::memcpy(smi + kFixedArea, command + kLongHead, length - kLongHead);
}

// A node request of size bytes with its header filled in.
void start_node_request(u8* request, u32 size, u32 function) {
  request::store32(request, bd::kNodeStatus, static_cast<u32>(-1));
  request::store32(request, bd::kNodeFunction, function);
  request::store32(request, bd::kNodeParameterLength, size - bd::kNodeHeaderSize);
}

u32 write_through_sysfs(const u8* command, u32 length) {
  DriverFile file(bd::kSmiData, O_RDWR);
  if (!file.is_open()) return 0;
  WipedBlock smi(length + kFixedArea);
  if (!smi) return 0;
  u32 address = sysfs_smi_buffer_address(smi.size());
  if (address == 0) return 0;
  build(command, length, address, smi.get());
  if (!file.rewind() || !file.write_all(smi.get(), smi.size())) return 0;
  return address;
}

u32 write_through_node(const u8* command, u32 length) {
  s32 handle = GetModuleDeviceHandle();
  if (bd::no_device_node(handle)) return 0;
  WipedBlock request(length + kNodeWriteExtra);
  if (!request) return 0;
  start_node_request(request.get(), request.size(), kNodeWriteFunction);
  request::store32(request.get(), kNodeWriteLengthAt, length);
  std::memcpy(request.get() + kNodeWriteCommandAt, command, length);
  if (host().ioctl(handle, bd::kNodeRequest, request.get()) != 0) return 0;
  if (request::load32(request.get(), bd::kNodeStatus) != 0) return 0;
  return request::load32(request.get(), kNodeWriteAddressAt);
}

s32 read_through_sysfs(u8* buffer, u32 length) {
  DriverFile file(bd::kSmiData, O_RDWR);
  if (!file.is_open()) return KTR_NOT_PRESENT;
  WipedBlock smi(length + kFixedArea);
  if (!smi) return -1;
  if (!file.rewind() || file.read_up_to(smi.get(), smi.size()) != smi.size()) return KTR_SHORT_READ;
  if (!long_form(buffer)) {
    std::memcpy(buffer, smi.get(), length);
    return 0;
  }
  std::memcpy(buffer, smi.get(), kLongHead);
  std::memcpy(buffer + kLongHead, smi.get() + kFixedArea, length - kLongHead);
  return 0;
}

s32 read_through_node(u8* buffer, u32 length) {
  s32 handle = GetModuleDeviceHandle();
  if (bd::no_device_node(handle)) return KTR_NOT_PRESENT;
  WipedBlock request(length + kNodeReadExtra);
  if (!request) return -1;
  start_node_request(request.get(), request.size(), kNodeReadFunction);
  request::store32(request.get(), kNodeReadLengthAt, length);
  if (host().ioctl(handle, bd::kNodeRequest, request.get()) != 0) return -1;
  if (s32 status = static_cast<s32>(request::load32(request.get(), bd::kNodeStatus)); status != 0) return status;
  std::memcpy(buffer, request.get() + kNodeReadReplyAt, length);
  return 0;
}

}  // namespace
}  // namespace ktr::apm

extern "C" {

u32 APMMemoryWrite(const u8* buffer, u32 length) {
  if (!ktr::apm::placeable(buffer, length)) return 0;
  if (u32 address = ktr::apm::write_through_sysfs(buffer, length); address != 0) return address;
  return ktr::apm::write_through_node(buffer, length);
}

s32 APMMemoryRead(u8* buffer, u32 length) {
  if (!ktr::apm::placeable(buffer, length)) return KTR_INVALID_PARAMETER;
  if (ktr::apm::read_through_sysfs(buffer, length) == 0) return 0;
  return ktr::apm::read_through_node(buffer, length);
}

void FreeApmKernelBuffer(void) {}

}  // extern "C"
