// The kernel-driver path: the driver access library, loaded at run time, opens
// the kernel driver's device and provides its I/O-control function.
#include <ktrbas/device/module.h>
#include <ktrbas/support/library.h>

namespace {

constexpr const astring* kDriverAccessLibrary = "libktdiom.so";
constexpr const astring* kOpenFunction = "QIMDeviceOpen";
constexpr const astring* kIoControlFunction = "QIMDeviceIoControl";
constexpr const astring* kCloseFunction = "QIMDeviceClose";

using DeviceOpenFN = s32 (*)(const astring* devicePath);
using DeviceCloseFN = s32 (*)(s32 handle);

// The driver access library while the kernel-driver path is open.
void* g_driverLibrary = nullptr;

const astring* device_path(s32 kind) {
  switch (kind) {
    case 1: return "/dev/RyvBASDev";
    case 2: return "/dev/RyvRYV2Dev";
    case 3: return "/dev/RyvIPMDev";
    case 4: return "/dev/RyvTVMDev";
    default: return nullptr;
  }
}

}  // namespace

extern "C" {

s32 KMDriverAttach(s32 kind, FERXDeviceIoControlFN* ioControlOut) {
  const astring* path = device_path(kind);
  void* library = SMLibLoad(kDriverAccessLibrary);
  if (library == nullptr) return -1;
  auto open = reinterpret_cast<DeviceOpenFN>(SMLibLinkToExportFN(library, kOpenFunction));
  if (open == nullptr) {
    SMLibUnLoad(library);
    return -1;
  }
  auto ioControl = reinterpret_cast<FERXDeviceIoControlFN>(SMLibLinkToExportFN(library, kIoControlFunction));
  if (ioControl == nullptr) {
    SMLibUnLinkFromExportFN(library, kOpenFunction);
    SMLibUnLoad(library);
    return -1;
  }
  if (ioControlOut != nullptr) *ioControlOut = ioControl;
  s32 handle = open(path);
  if (handle == -1) {
    SMLibUnLinkFromExportFN(library, kIoControlFunction);
    if (ioControlOut != nullptr) *ioControlOut = nullptr;
    SMLibUnLinkFromExportFN(library, kOpenFunction);
    SMLibUnLoad(library);
    return -1;
  }
  // A second open replaces nothing: keep one library reference per open.
  if (g_driverLibrary != nullptr) SMLibUnLoad(g_driverLibrary);
  g_driverLibrary = library;
  return handle;
}

void KMDriverDetach(s32 handle) {
  if (handle == -1 || g_driverLibrary == nullptr) return;
  void* library = g_driverLibrary;
  g_driverLibrary = nullptr;
  auto close = reinterpret_cast<DeviceCloseFN>(SMLibLinkToExportFN(library, kCloseFunction));
  if (close != nullptr) {
    close(handle);
    SMLibUnLinkFromExportFN(library, kCloseFunction);
  }
  SMLibUnLinkFromExportFN(library, kIoControlFunction);
  SMLibUnLoad(library);
}

}  // extern "C"
