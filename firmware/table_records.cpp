// The discovery records are part of the request interface: their layouts
// are fixed here.
#include <ktrbas/firmware/tables.h>

#include <cstddef>

// A mismatch stops the build. The size alone would miss a swap: exchanging the one-byte
// majorVersion and minorVersion leaves 28 bytes but breaks the checks at 2 and 3.
static_assert(sizeof(SMBIOSTableInfo) == 28);
static_assert(offsetof(SMBIOSTableInfo, majorVersion) == 2);
static_assert(offsetof(SMBIOSTableInfo, minorVersion) == 3);
static_assert(offsetof(SMBIOSTableInfo, structTableAddress) == 4);
static_assert(offsetof(SMBIOSTableInfo, structTableLength) == 8);
static_assert(offsetof(SMBIOSTableInfo, numStructs) == 10);
static_assert(offsetof(SMBIOSTableInfo, maxStructSize) == 12);
static_assert(offsetof(SMBIOSTableInfo, largestStructSize) == 14);
static_assert(offsetof(SMBIOSTableInfo, reserved) == 16);
static_assert(offsetof(SMBIOSTableInfo, pciIrqTablePresent) == 18);
static_assert(offsetof(SMBIOSTableInfo, pciIrqTableAddress) == 20);
static_assert(offsetof(SMBIOSTableInfo, pciIrqTableSize) == 24);

// 26 is not a multiple of four, so the struct cannot have four-byte alignment; with it, tail
// padding would round the size up to 28.
static_assert(sizeof(MPTableInfo) == 26);
static_assert(offsetof(MPTableInfo, filled) == 2);
static_assert(offsetof(MPTableInfo, specRevision) == 3);
static_assert(offsetof(MPTableInfo, configTableAddress) == 4);
static_assert(offsetof(MPTableInfo, oemTablePointer) == 8);
static_assert(offsetof(MPTableInfo, baseTableLength) == 12);
static_assert(offsetof(MPTableInfo, extendedTableLength) == 14);
static_assert(offsetof(MPTableInfo, oemTableSize) == 16);
static_assert(offsetof(MPTableInfo, entryCount) == 18);
static_assert(offsetof(MPTableInfo, featureBytes1To4) == 20);
static_assert(offsetof(MPTableInfo, featureByte5) == 24);
static_assert(offsetof(MPTableInfo, reserved) == 25);

// An odd size means byte alignment. familyCode has bytes 4 to 7 and reserved is the last byte;
// four-byte alignment would pad the record to 12.
static_assert(sizeof(HostSysInfo) == 9);
static_assert(offsetof(HostSysInfo, systemIdExtByte) == 1);
static_assert(offsetof(HostSysInfo, twoByteSystemId) == 2);
static_assert(offsetof(HostSysInfo, familyCode) == 4);
static_assert(offsetof(HostSysInfo, reserved) == 8);

static_assert(sizeof(HostInfo) == 13);
static_assert(offsetof(HostInfo, systemIdByte) == 2);
// The product line flags start at odd offsets, two bytes apart, and the last ends at 13. Code that
// reads them through a raw pointer cannot assume alignment.
static_assert(offsetof(HostInfo, productLineA) == 3);
static_assert(offsetof(HostInfo, productLineB) == 5);
static_assert(offsetof(HostInfo, productLineC) == 7);
static_assert(offsetof(HostInfo, productLineD) == 9);
static_assert(offsetof(HostInfo, productLineE) == 11);

static_assert(sizeof(RCITableInfo) == 17);
static_assert(offsetof(RCITableInfo, entryByte6) == 2);
static_assert(offsetof(RCITableInfo, headerByte20) == 3);
static_assert(offsetof(RCITableInfo, headerByte21) == 4);
// The four-byte slots at 5 and 9 follow three single bytes without padding; with four-byte
// alignment tableAddress would move to 8.
static_assert(offsetof(RCITableInfo, tableAddress) == 5);
static_assert(offsetof(RCITableInfo, totalLength) == 9);
static_assert(offsetof(RCITableInfo, subTableCount) == 13);
static_assert(offsetof(RCITableInfo, rciInvalid) == 15);

// The layout the firmware itself uses, with bcdRevision as the last byte. The table walks bound
// their entry point reads by the same constant, so the two have to agree.
static_assert(sizeof(SMBIOSEntryPoint) == SMBIOS_ENTRY_POINT_SIZE);
static_assert(offsetof(SMBIOSEntryPoint, checksum) == 4);
static_assert(offsetof(SMBIOSEntryPoint, length) == 5);
static_assert(offsetof(SMBIOSEntryPoint, majorVersion) == 6);
static_assert(offsetof(SMBIOSEntryPoint, minorVersion) == 7);
static_assert(offsetof(SMBIOSEntryPoint, maxStructSize) == 8);
static_assert(offsetof(SMBIOSEntryPoint, entryPointRevision) == 10);
static_assert(offsetof(SMBIOSEntryPoint, formattedArea) == 11);
static_assert(offsetof(SMBIOSEntryPoint, intermediateAnchor) == 16);
static_assert(offsetof(SMBIOSEntryPoint, intermediateChecksum) == 21);
static_assert(offsetof(SMBIOSEntryPoint, structTableLength) == 22);
static_assert(offsetof(SMBIOSEntryPoint, structTableAddress) == 24);
static_assert(offsetof(SMBIOSEntryPoint, numStructs) == 28);
static_assert(offsetof(SMBIOSEntryPoint, bcdRevision) == 30);

static_assert(sizeof(SMBIOS3EntryPoint) == 24);
// The "_SM3_" anchor has five characters where "_SM_" has four, so the fields from here to
// minorVersion sit one byte later than in SMBIOSEntryPoint.
static_assert(offsetof(SMBIOS3EntryPoint, checksum) == 5);
static_assert(offsetof(SMBIOS3EntryPoint, length) == 6);
static_assert(offsetof(SMBIOS3EntryPoint, majorVersion) == 7);
static_assert(offsetof(SMBIOS3EntryPoint, minorVersion) == 8);
static_assert(offsetof(SMBIOS3EntryPoint, docRevision) == 9);
static_assert(offsetof(SMBIOS3EntryPoint, entryPointRevision) == 10);
static_assert(offsetof(SMBIOS3EntryPoint, structTableMaxSize) == 12);
// Eight bytes, 16 to 23, for a 64-bit address; SMBIOSEntryPoint has room for four, 24 to 27.
static_assert(offsetof(SMBIOS3EntryPoint, structTableAddress) == 16);
