// The user-mode path: the base driver's device file and the user-mode device
// context with the back ends it attaches.
#include <ktrbas/device/apm.h>
#include <ktrbas/device/memport.h>
#include <ktrbas/device/module.h>
#include <ktrbas/device/pci.h>
#include <ktrbas/firmware/bios.h>
#include <ktrbas/firmware/mptable.h>
#include <ktrbas/firmware/smbios.h>
#include <ktrbas/firmware/tables.h>

#include <fcntl.h>

#include "firmware/structure_index.h"
#include "platform/host.h"

extern "C" {
UHBASDeviceContext* pUHCDG = nullptr;
}

namespace {

// The old device node first, then the driver's SMI data file; each is tried
// twice, since a driver that is being loaded may need a moment.
constexpr const char* kDeviceFiles[] = {"/dev/RyvUMBASDev", "/sys/devices/platform/revuvo/smi_data",
                                        "/dev/RyvUMBASDev", "/sys/devices/platform/revuvo/smi_data"};

// The handle a user-mode attach without a device file keeps.
constexpr s32 kNoDeviceFile = 2;

}  // namespace

static_assert(sizeof(UHBASDeviceContext) == sizeof(FERXObjHeader) + UHBAS_CONTEXT_PAYLOAD_SIZE);
static_assert(offsetof(UHBASDeviceContext, mpTableInfo) == 20);
static_assert(offsetof(UHBASDeviceContext, smbiosTableInfo) == 46);
static_assert(offsetof(UHBASDeviceContext, hostSysInfo) == 74);
static_assert(offsetof(UHBASDeviceContext, rciTableInfo) == 84);
static_assert(offsetof(UHBASDeviceContext, hostInfo) == 101);
static_assert(offsetof(UHBASDeviceContext, biosUpdateSupport) == 114);
static_assert(sizeof(FERXModuleContextData) == 84);  // 83 bytes of fields, padded to 4
static_assert(offsetof(FERXModuleContextData, smbiosTableInfo) == 16);
static_assert(offsetof(FERXModuleContextData, mpTableInfo) == 44);
static_assert(offsetof(FERXModuleContextData, hostSysInfo) == 70);
static_assert(offsetof(FERXModuleContextData, cpuNumPosBitmap) == 79);
static_assert(sizeof(FERXUpdatePacketBuffer) == 12);

extern "C" {

s32 UMREVUVOAttach(void) {
  for (const char* path : kDeviceFiles) {
    int fd = ktr::host().open(path, O_RDWR | O_CLOEXEC, 0);
    if (fd != -1) return fd;
  }
  return -1;
}

void UMREVUVODetach(s32 descriptor) {
  if (descriptor == kNoDeviceFile || descriptor == -1) return;
  ktr::host().close(descriptor);
}

UHBASDeviceContext* UHBASAttach(FERXModuleContextData* record, FERXDeviceIoControlFN lowerIoControl, u8 flags) {
  (void)record;
  if (pUHCDG != nullptr) return nullptr;
  auto* context = static_cast<UHBASDeviceContext*>(
      UFERXObjHeaderAlloc(UHBAS_CONTEXT_PAYLOAD_SIZE, lowerIoControl, FALSE, flags));
  if (context == nullptr) return nullptr;
  if (AttachMemIO() != TRUE) {
    UFERXObjHeaderFree(context);
    return nullptr;
  }
  pUHCDG = context;
  if (PCIOSAttach() != TRUE) {
    pUHCDG = nullptr;
    DetachMemIO();
    UFERXObjHeaderFree(context);
    return nullptr;
  }
  // The firmware tables go into the context; the requests that follow are
  // answered from them.
  if (SMBIOSAttach() != 0) {
    PCIOSDetach();
    pUHCDG = nullptr;
    DetachMemIO();
    UFERXObjHeaderFree(context);
    return nullptr;
  }
  SMBIOSGetTableInfo();
  MPSGetTableInfoStruct();
  context->biosUpdateSupport = SMBIOSUpdateBIOSImgSupport();
  InitCPUNumPosBitmap();
  APMAttach(context->hostSysInfo);
  return context;
}

void UHBASDetach(void) {
  UHBASDeviceContext* context = pUHCDG;
  if (context == nullptr) return;
  pUHCDG = nullptr;
  // The index belongs to the table this device served.
  ktr::fw::drop_structure_index();
  APMDetach();
  SMBIOSDetach();
  PCIOSDetach();
  DetachMemIO();
  UFERXObjHeaderFree(context);
}

}  // extern "C"
