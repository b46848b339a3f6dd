// Names of a PCI function for the device layer's callers: the support
// layer's device-name file lookup.
#include <ktrbas/device/pci.h>
#include <ktrbas/support/utilities.h>

extern "C" s32 SMReadPCIDevFile(u16 vendorID, u16 deviceID, u16 subsystemVendorID, u16 subsystemID,
                                const astring* file, astring* vendorName, u32* vendorNameSize, astring* deviceName,
                                u32* deviceNameSize) {
  return SuptMISCReadPCIDevFile(vendorID, deviceID, subsystemVendorID, subsystemID, file, vendorName, vendorNameSize,
                                deviceName, deviceNameSize);
}
