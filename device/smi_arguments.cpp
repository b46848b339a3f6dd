// The buffer arguments of a calling-interface command: their checks, and the
// registers that carry their physical addresses for the duration of an SMI.
#include <ktrbas/device/module.h>

#include "device/base_driver_files.h"
#include "device/calling_interface_layout.h"
#include "device/linux_backend_internal.h"
#include "device/request_layout.h"

namespace ktr {
namespace {

namespace ci = callintf;
using request::load32;
using request::store32;

u32 descriptor_field(const u8* in, u32 index, u32 field) {
  return load32(in, ci::kDescriptors + index * ci::kDescriptorSize + field);
}

// Sums the lengths of the descriptors; saturates where 32 bits do not hold it.
u32 argument_data_length(const u8* in, u32 count) {
  u64 sum = 0;
  for (u32 i = 0; i < count; ++i) sum += descriptor_field(in, i, ci::kDescriptorLength);
  return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(sum);
}

// Each descriptor names one of the command's eight register words, and its
// data lie inside the argument data block: anything else would make the
// firmware read or write physical memory outside the SMI buffer.
bool arguments_stay_in_place(const u8* in, const CallIntfArguments& arguments) {
  u64 blockEnd = u64{arguments.fixed} + arguments.data;
  for (u32 i = 0; i < arguments.count; ++i) {
    if (descriptor_field(in, i, ci::kDescriptorRegister) >= ci::kRegisterCount) return false;
    u64 offset = descriptor_field(in, i, ci::kDescriptorOffset);
    u64 length = descriptor_field(in, i, ci::kDescriptorLength);
    if (offset < arguments.fixed || offset + length > blockEnd) return false;
  }
  return true;
}

s32 node_fallback(const LinuxRequest& request, const CallIntfArguments& arguments) {
  if (base_driver::no_device_node(GetModuleDeviceHandle())) return KTR_NOT_PRESENT;
  return smi_command_node(request, arguments);
}

}  // namespace

void point_argument_registers(u8* in, const CallIntfArguments& arguments, u32 address) {
  for (u32 i = 0; i < arguments.count; ++i) {
    u32 reg = descriptor_field(in, i, ci::kDescriptorRegister);
    u32 offset = descriptor_field(in, i, ci::kDescriptorOffset);
    store32(in, ci::kRegisters + 4 * reg, address + ci::kSmiBufferHeaderSize + (offset - arguments.fixed));
  }
}

void clear_argument_registers(u8* in, const CallIntfArguments& arguments) {
  for (u32 i = 0; i < arguments.count; ++i) {
    store32(in, ci::kRegisters + 4 * descriptor_field(in, i, ci::kDescriptorRegister), 0);
  }
}

s32 check_argument_sizes(const LinuxRequest& request, const CallIntfArguments& arguments) {
  u64 whole = u64{arguments.fixed} + arguments.data;
  if (request.inSize < arguments.fixed) return KTR_SHORT_READ;
  if (arguments.count > 0 && request.inSize < whole) return KTR_SHORT_READ;
  if (request.outSize < whole) return KTR_BUFFER_TOO_SMALL;
  return KTR_SUCCESS;
}

s32 serve_calling_interface(const LinuxRequest& request) {
  // Without its count byte the request cannot say what it holds.
  if (request.inSize <= ci::kArgumentCount) return request.finish(KTR_SHORT_READ);
  CallIntfArguments arguments{};
  arguments.count = request.in[ci::kArgumentCount];
  arguments.fixed = ci::fixed_size(arguments.count);
  if (request.inSize >= arguments.fixed) {
    arguments.data = argument_data_length(request.in, arguments.count);
    bool complete = u64{arguments.fixed} + arguments.data <= request.inSize;
    if (complete && !arguments_stay_in_place(request.in, arguments)) return request.finish(KTR_BAD_ARGUMENT);
  }
  s32 status = smi_command_sysfs(request, arguments);
  if (status != KTR_SUCCESS) status = node_fallback(request, arguments);
  return request.finish(status);
}

}  // namespace ktr
