// Byte layout of the calling-interface buffer, of the SMI buffer it becomes
// in "smi_data", and of the device node's calling-interface requests. All
// fields little-endian.
#pragma once

#include <ktrbas/types.h>

namespace ktr::callintf {

// The calling-interface buffer.
constexpr u32 kDriverStatus = 8;
constexpr u32 kCommandStatus = 12;
constexpr u32 kSmiPort = 20;
constexpr u32 kSmiCode = 22;
constexpr u32 kCommand = 24;
constexpr u32 kCommandSize = 36;
constexpr u32 kRegisters = kCommand + 4;  // the eight 32-bit register words
constexpr u32 kRegisterCount = 8;
constexpr u32 kArgumentCount = 60;
constexpr u32 kDescriptors = 61;
constexpr u32 kDescriptorSize = 12;
constexpr u32 kDescriptorRegister = 0;
constexpr u32 kDescriptorLength = 4;
constexpr u32 kDescriptorOffset = 8;
// Without buffer arguments the buffer is 73 bytes: one descriptor slot unused.
constexpr u32 kPlainSize = kDescriptors + kDescriptorSize;

constexpr u32 fixed_size(u32 count) { return kDescriptors + kDescriptorSize * count; }

// The SMI buffer written to "smi_data".
constexpr u32 kSmiSignature = 0x534D4931;
constexpr u32 kSmiBufferSignature = 0;
constexpr u32 kSmiBufferZero = 4;
constexpr u32 kSmiBufferMark = 8;
constexpr u32 kSmiMark = 0x42534931;  // "1ISB"
constexpr u32 kSmiBufferPort = 12;
constexpr u32 kSmiBufferCode = 14;
constexpr u32 kSmiBufferCommand = 16;
constexpr u32 kSmiBufferHeaderSize = 53;  // argument data start here

// Device node requests: function 47 without buffer arguments, 57 with them.
constexpr u32 kNodeCommandFunction = 47;
constexpr u32 kNodeBufferCommandFunction = 57;
constexpr u32 kNodePort = 20;
constexpr u32 kNodeCode = 22;
constexpr u32 kNodeMark = 24;
constexpr u32 kNodeCommandLength = 28;
constexpr u32 kNodeCommand = 32;
constexpr u32 kNodeRequestSize = 69;  // argument data follow in function 57
constexpr u32 kNodeParameterBase = kNodeRequestSize - 20;

}  // namespace ktr::callintf
