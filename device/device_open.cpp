// Opening and closing the device: the kernel driver when its access library
// can open it, else the library's own user-mode path.
#include <ktrbas/device/dispatcher.h>
#include <ktrbas/device/linux_backend.h>
#include <ktrbas/device/linux_backend.h>
#include <ktrbas/device/module.h>

#include "device/update_packet_buffer.h"
#include "firmware/structure_index.h"

namespace {

constexpr s32 kBaseDriverKind = 1;
constexpr s32 kNoDeviceFile = 2;
constexpr u8 kUserModeFlags = FERX_OBJ_FLAG_DEVICE_FILE | FERX_OBJ_FLAG_USER_MODE;
// Where the dispatcher sends what it does not serve itself: the SMI and
// firmware-update back end.
constexpr FERXDeviceIoControlFN kLowerRequestFunction = UMLXDeviceIoControl;

}  // namespace

extern "C" {

FERXDeviceIoControlFN pfnUHDeviceIOControlG = nullptr;

booln KTRBASOpen(FERXModuleContextData* record) {
  if (record == nullptr) return FALSE;
  record->deviceHandle = KMDriverAttach(kBaseDriverKind, &pfnUHDeviceIOControlG);
  if (record->deviceHandle != -1) return TRUE;

  s32 descriptor = UMREVUVOAttach();
  record->deviceHandle = descriptor != -1 ? descriptor : kNoDeviceFile;
  // Installed before the attach, which sends requests of its own.
  pfnUHDeviceIOControlG = UHBASDeviceIoControl;
  if (UHBASAttach(record, kLowerRequestFunction, kUserModeFlags) != nullptr) {
    if (ktr::create_update_packet_buffer()) return TRUE;
    UHBASDetach();
  }
  UMREVUVODetach(record->deviceHandle);
  record->deviceHandle = -1;
  pfnUHDeviceIOControlG = nullptr;
  return FALSE;
}

booln KTRBASClose(FERXModuleContextData* record) {
  if (record == nullptr) return FALSE;
  auto* header = static_cast<FERXObjHeader*>(UFERXObjHeaderGet());
  pfnUHDeviceIOControlG = nullptr;
  // The next device may serve another table.
  ktr::fw::drop_structure_index();
  if (header == nullptr) {
    KMDriverDetach(record->deviceHandle);
    record->deviceHandle = -1;
    return TRUE;
  }
  booln result = FALSE;
  if ((header->flags & FERX_OBJ_FLAG_DEVICE_FILE) != 0) {
    result = TRUE;
    UMREVUVODetach(record->deviceHandle);
    record->deviceHandle = -1;
  }
  UHBASDetach();
  ktr::destroy_update_packet_buffer();
  return result;
}

}  // extern "C"
