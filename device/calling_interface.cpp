// Calling-interface commands as device requests: the checks of the buffer's
// declared contents, and the one request that carries it.
#include <ktrbas/device/callintf.h>
#include <ktrbas/device/dispatcher.h>
#include <ktrbas/device/module.h>

#include <cstddef>

#include "device/calling_interface_layout.h"
#include "device/request_layout.h"

static_assert(sizeof(CallIntfCommand) == 36);
static_assert(sizeof(CallIntfBufferArg) == 12);
static_assert(sizeof(CallIntfBuffer) == CALLINTF_BUFFER_SIZE);
static_assert(offsetof(CallIntfBuffer, driverStatus) == ktr::callintf::kDriverStatus);
static_assert(offsetof(CallIntfBuffer, cmdStatus) == ktr::callintf::kCommandStatus);
static_assert(offsetof(CallIntfBuffer, smiPort) == ktr::callintf::kSmiPort);
static_assert(offsetof(CallIntfBuffer, smiCode) == ktr::callintf::kSmiCode);
static_assert(offsetof(CallIntfBuffer, command) == ktr::callintf::kCommand);
static_assert(offsetof(CallIntfBuffer, bufferArgCount) == ktr::callintf::kArgumentCount);
static_assert(offsetof(CallIntfBuffer, bufferArgs) == ktr::callintf::kDescriptors);
static_assert(offsetof(CallIntfCommand, resReg) == 20);

namespace {

namespace ci = ktr::callintf;
using ktr::request::load32;

constexpr u32 kFirstResultPreset = 0xFFFFFFFDu;  // -3: the firmware has not answered

// The request size of a command with buffer arguments (the fixed part with
// argumentCount descriptors, plus the data of the descriptors the count byte
// names), or the status that refuses it.
s32 buffer_request_size(const u8* in, u32 inputSize, u32 argumentCount, u32* size) {
  u64 fixed = ci::kDescriptors + u64{ci::kDescriptorSize} * argumentCount;
  if (fixed > inputSize) return KTR_SHORT_READ;
  u64 total = fixed;
  u32 named = in[ci::kArgumentCount];
  if (named != 0) {
    if (ci::fixed_size(named) > inputSize) return KTR_SHORT_READ;
    for (u32 i = 0; i < named; ++i) {
      const u32 descriptor = ci::kDescriptors + i * ci::kDescriptorSize;
      // A register word outside the command's eight would be overwritten
      // with a physical address in the caller's memory beyond it.
      if (load32(in, descriptor + ci::kDescriptorRegister) >= ci::kRegisterCount) return KTR_BAD_ARGUMENT;
      total += load32(in, descriptor + ci::kDescriptorLength);
    }
    if (total > inputSize) return KTR_SHORT_READ;
  }
  *size = static_cast<u32>(total);
  return KTR_SUCCESS;
}

}  // namespace

extern "C" {

s32 CallIntfCmd(void* input, void* output, u16 withBuffers, u32 inputSize, u32 argumentCount) {
  if (input == nullptr || output == nullptr) return KTR_BAD_ARGUMENT;
  auto* in = static_cast<u8*>(input);
  s32 handle = GetModuleDeviceHandle();
  if (handle == -1) return KTR_FAILED;
  u32 code = KTRBAS_IOCTL_CALLINTF;
  u32 size = ci::kPlainSize;
  s32 refusal = inputSize < ci::kPlainSize ? KTR_SHORT_READ : KTR_SUCCESS;
  if (withBuffers != 0 && refusal == KTR_SUCCESS) {
    code = KTRBAS_IOCTL_CALLINTF_BUFFERS;
    refusal = buffer_request_size(in, inputSize, argumentCount, &size);
  }
  if (refusal != KTR_SUCCESS) {
    if (inputSize >= ci::kCommandStatus + 4) ktr::request::set_command_status(static_cast<u8*>(output), refusal);
    return refusal;
  }
  FERXDeviceIoControlFN send = pfnUHDeviceIOControlG;
  u32 returned = 0;
  if (send == nullptr || send(static_cast<u32>(handle), code, input, size, output, size, &returned, nullptr) == 0) {
    ktr::request::set_driver_status(in, -1);
    return KTR_FAILED;
  }
  return static_cast<s32>(load32(in, ci::kDriverStatus));
}

s32 CallIntfProcessCommand(CallIntfBuffer* buffer, s16 withBuffers, u32 size, u32 argumentCount) {
  return CallIntfCmd(buffer, buffer, static_cast<u16>(withBuffers), size, argumentCount) == KTR_SUCCESS ? KTR_SUCCESS
                                                                                                       : KTR_FAILED;
}

void CallIntfInitCmdBuffer(CallIntfCommand* command, u16 cmdClass, u16 cmdSelect) {
  if (command == nullptr) return;
  command->cmdClass = cmdClass;
  command->cmdSelect = cmdSelect;
  for (u32 i = 0; i < 4; ++i) {
    command->argReg[i] = 0;
    command->resReg[i] = 0;
  }
  command->resReg[0] = kFirstResultPreset;
}

void CallIntfReadNonVolatileStorage(void) {}

}  // extern "C"
