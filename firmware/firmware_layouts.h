// Offsets and signatures of the firmware layouts the discovery reads.
#pragma once

#include <ktrbas/types.h>

#include <cstddef>
#include <string_view>

namespace ktr::fw {

// The BIOS area window and where the discovery looks.
inline constexpr u32 kBiosWindowBase = 0xF0000;
inline constexpr size_t kWindowSize = 0x10000;
inline constexpr size_t kAnchorStep = 16;

// SMBIOS 2.x entry point.
namespace ep32 {
inline constexpr std::string_view kAnchor = "_SM_";
inline constexpr std::string_view kIntermediateAnchor = "_DMI";
inline constexpr size_t kLength = 5;
inline constexpr size_t kMajor = 6;
inline constexpr size_t kMinor = 7;
inline constexpr size_t kMaxStructSize = 8;
inline constexpr size_t kRevision = 10;
inline constexpr size_t kIntermediate = 16;
inline constexpr size_t kIntermediateLength = 15;
inline constexpr size_t kTableLength = 22;
inline constexpr size_t kTableAddress = 24;
inline constexpr size_t kNumStructs = 28;
inline constexpr size_t kMinLength = 31;  // the length byte must be above 30
}  // namespace ep32

// SMBIOS 3.x entry point.
namespace ep64 {
inline constexpr std::string_view kAnchor = "_SM3_";
inline constexpr size_t kLength = 6;
inline constexpr size_t kMajor = 7;
inline constexpr size_t kMinor = 8;
inline constexpr size_t kDocRevision = 9;
inline constexpr size_t kTableMaxSize = 12;
inline constexpr size_t kTableAddress = 16;  // u64
inline constexpr size_t kMinLength = 24;  // the length byte must be above 23
}  // namespace ep64

// SMBIOS structure header.
namespace smbios {
inline constexpr size_t kType = 0;
inline constexpr size_t kLength = 1;
inline constexpr size_t kHeaderSize = 4;
inline constexpr u8 kEndOfTable = 127;
}  // namespace smbios

// PCI interrupt routing table header.
namespace pir {
inline constexpr std::string_view kSignature = "$PIR";
inline constexpr size_t kMinor = 4;
inline constexpr size_t kMajor = 5;
inline constexpr size_t kTableSize = 6;
inline constexpr size_t kHeaderSize = 32;
}  // namespace pir

// "$RCI" entry structure and the RCI table.
namespace rci {
inline constexpr std::string_view kEntrySignature = "$RCI";
inline constexpr size_t kEntryLength = 4;
inline constexpr size_t kEntryByte6 = 6;
inline constexpr size_t kEntryTableAddress = 7;
inline constexpr size_t kEntrySize = 11;  // through the table address
inline constexpr std::string_view kHeaderSignature = "_RC_";
inline constexpr size_t kHeaderType = 0;
inline constexpr size_t kHeaderLength = 4;
inline constexpr size_t kHeaderSignatureAt = 6;
inline constexpr size_t kHeaderByte20 = 20;
inline constexpr size_t kHeaderByte21 = 21;
inline constexpr size_t kSubTableCount = 22;
inline constexpr size_t kTotalLength = 24;
inline constexpr size_t kGlobalHeaderSize = 30;
// Every entry: its length as a u16 at 4, or, when that is 0, a u32 at 8.
inline constexpr size_t kEntryShortLength = 4;
inline constexpr size_t kEntryLongLength = 8;
}  // namespace rci

// MP floating pointer and configuration table header.
namespace mp {
inline constexpr std::string_view kPointerSignature = "_MP_";
inline constexpr size_t kConfigAddress = 4;
inline constexpr size_t kPointerLength = 8;
inline constexpr size_t kPointerRevision = 9;
inline constexpr size_t kFeature1 = 11;
inline constexpr size_t kFeature5 = 15;
inline constexpr size_t kPointerSize = 16;
inline constexpr std::string_view kTableSignature = "PCMP";
inline constexpr size_t kBaseLength = 4;
inline constexpr size_t kTableRevision = 6;
inline constexpr size_t kOemTablePointer = 28;
inline constexpr size_t kOemTableSize = 32;
inline constexpr size_t kEntryCount = 34;
inline constexpr size_t kExtendedLength = 40;
inline constexpr size_t kTableHeaderSize = 44;
// Where else the floating pointer may lie: the extended BIOS data area
// whose segment is at 0x40E, or the last KiB of base memory (size in KiB at
// 0x413).
inline constexpr u32 kEbdaSegmentPointer = 0x40E;
inline constexpr u32 kBaseMemorySize = 0x413;
inline constexpr u32 kSearchLength = 1024;
}  // namespace mp

}  // namespace ktr::fw
