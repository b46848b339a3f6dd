// The exported calling-interface entry points.
#include <ktrbas/device/callintf.h>
#include <ktrbas/device/module.h>

#include <cstddef>

extern "C" {

booln KTRBASCallingInterfaceCommand(CallIntfBuffer* buffer) {
  if (!IsModuleDeviceAttached() || buffer == nullptr) return FALSE;
  CallIntfProcessCommand(buffer, 0, CALLINTF_BUFFER_SIZE, 0);
  return TRUE;
}

booln KTRBASCallingInterfaceCommandEx(CallIntfBuffer* buffer, u32 size, u32 argumentCount) {
  if (!IsModuleDeviceAttached() || buffer == nullptr) return FALSE;
  // The count byte is only read where the caller's size says it lies.
  bool countByteKnown = size > offsetof(CallIntfBuffer, bufferArgCount);
  if (argumentCount > CALLINTF_MAX_BUFFER_ARGS ||
      (countByteKnown && buffer->bufferArgCount > CALLINTF_MAX_BUFFER_ARGS)) {
    if (size >= offsetof(CallIntfBuffer, cmdStatus) + sizeof(s32)) buffer->cmdStatus = KTR_BAD_ARGUMENT;
    return TRUE;
  }
  CallIntfProcessCommand(buffer, 1, size, argumentCount);
  return TRUE;
}

}  // extern "C"
