// APMMemoryWrite and APMMemoryRead: an APM command into the base driver's SMI
// buffer and its reply out of it, through "smi_data" or the old device node.
#include <ktrbas/device/apm.h>
#include <ktrbas/device/module.h>

#include <cerrno>
#include <cstring>

#include "device/apm_context.h"
#include "device/apm_smi_buffer.h"
#include "device/request_layout.h"
#include "platform/host.h"

namespace ktr::apm {
namespace {

// The SMI buffer holds the command and, in the long form, a descriptor of
// the data that follows the fixed area.
constexpr u32 kFixedArea = APM_COMMAND_BUFFER_SIZE;
constexpr u8 kLongFormBit = 0x80;
constexpr u32 kLongHead = APM_LONG_FORM_MIN_LENGTH;
constexpr u32 kLongDescriptorCount = 4;  // u16 = 1
constexpr u32 kLongDataLength = 6;       // u32 = length - 4
constexpr u32 kLongDataAddress = 10;     // u32 = buffer address + 198
constexpr u32 kLongReserved = 14;        // u32 = 0

// Device node requests: the write carries the command after a 28-byte
// head, the read answers the reply after a 24-byte head; one spare byte each.
constexpr u32 kNodeWriteLengthAt = 24;
constexpr u32 kNodeWriteCommandAt = 28;
constexpr u32 kNodeWriteExtra = 29;
constexpr u32 kNodeReadLengthAt = 20;
constexpr u32 kNodeReadReplyAt = 24;
constexpr u32 kNodeReadExtra = 25;
constexpr u32 kNodeHeader = 20;

bool long_form(const u8* buffer) { return (buffer[0] & kLongFormBit) != 0; }

// A command the SMI buffer can carry: not empty, and a long-form one at
// least as long as its head.
bool placeable(const u8* buffer, u32 length) {
  if (buffer == nullptr || length == 0) return false;
  return !long_form(buffer) || length >= kLongHead;
}

template <typename Transfer>
u32 transfer_all(Transfer transfer, u8* bytes, u32 size) {
  u32 done = 0;
  while (done < size) {
    ssize_t n = transfer(bytes + done, size - done);
    if (n == -1 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<u32>(n);
  }
  return done;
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

u32 write_through_sysfs(const u8* command, u32 length) {
  KernelFile file(kSmiData, O_RDWR);
  if (!file.is_open()) return 0;
  SmiBytes smi(u64{length} + kFixedArea);
  if (!smi) return 0;
  u32 address = sysfs_smi_buffer(smi.size());
  if (address == 0) return 0;
  build(command, length, address, smi.get());
  if (host().lseek(file.fd(), 0, SEEK_SET) != 0) return 0;
  auto write = [&](u8* at, u32 count) { return host().write(file.fd(), at, count); };
  if (transfer_all(write, smi.get(), smi.size()) != smi.size()) return 0;
  return address;
}

u32 write_through_node(const u8* command, u32 length) {
  s32 handle = GetModuleDeviceHandle();
  if (!is_device_node(handle)) return 0;
  SmiBytes request(u64{length} + kNodeWriteExtra);
  if (!request) return 0;
  request::store32(request.get(), kNodeStatus, static_cast<u32>(-1));
  request::store32(request.get(), kNodeFunction, kNodeFunctionWriteCommand);
  request::store32(request.get(), kNodeLength, request.size() - kNodeHeader);
  request::store32(request.get(), kNodeWriteLengthAt, length);
  std::memcpy(request.get() + kNodeWriteCommandAt, command, length);
  if (host().ioctl(handle, kNodeRequest, request.get()) != 0 || request::load32(request.get(), kNodeStatus) != 0) {
    return 0;
  }
  return request::load32(request.get(), kNodeFirstParameter);
}

s32 read_through_sysfs(u8* buffer, u32 length) {
  KernelFile file(kSmiData, O_RDWR);
  if (!file.is_open()) return KTR_NOT_PRESENT;
  SmiBytes smi(u64{length} + kFixedArea);
  if (!smi) return -1;
  if (host().lseek(file.fd(), 0, SEEK_SET) != 0) return KTR_SHORT_READ;
  auto read = [&](u8* at, u32 count) { return host().read(file.fd(), at, count); };
  if (transfer_all(read, smi.get(), smi.size()) != smi.size()) return KTR_SHORT_READ;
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
  if (!is_device_node(handle)) return KTR_NOT_PRESENT;
  SmiBytes request(u64{length} + kNodeReadExtra);
  if (!request) return -1;
  request::store32(request.get(), kNodeStatus, static_cast<u32>(-1));
  request::store32(request.get(), kNodeFunction, kNodeFunctionReadReply);
  request::store32(request.get(), kNodeLength, request.size() - kNodeHeader);
  request::store32(request.get(), kNodeReadLengthAt, length);
  if (host().ioctl(handle, kNodeRequest, request.get()) != 0) return -1;
  if (s32 status = static_cast<s32>(request::load32(request.get(), kNodeStatus)); status != 0) return status;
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
