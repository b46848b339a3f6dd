// Byte layout of the device requests: the common header, the BAS and CMOS
// requests and the general request's parameters. All fields little-endian.
#pragma once

#include <ktrbas/types.h>

#include <cstring>

namespace ktr::request {

// Request codes.
constexpr u32 kBasRequest = 0x40046c00;
constexpr u32 kCmosRequest = 0x40046c01;
constexpr u32 kGeneralRequest = 0x40046c07;

// The device request header.
constexpr u32 kReserved = 0;
constexpr u32 kDriverStatus = 8;
constexpr u32 kCommandStatus = 12;
constexpr u32 kFunction = 16;
constexpr u32 kParameter1 = 20;
constexpr u32 kParameter2 = 24;
constexpr u32 kParameter3 = 28;
constexpr u32 kHeaderSize = 48;
// The header without its last parameter, as the short requests carry it.
constexpr u32 kShortHeaderSize = 44;

constexpr u32 kBasRequestSize = 84;
constexpr u32 kCmosRequestSize = 30;

// CMOS request fields.
constexpr u32 kCmosIndexPort = 20;
constexpr u32 kCmosDataPort = 24;
constexpr u32 kCmosOffset = 28;
constexpr u32 kCmosValue = 29;

inline u16 load16(const u8* buffer, u32 offset) {
  u16 value;
  std::memcpy(&value, buffer + offset, sizeof value);
  return value;
}
inline u32 load32(const u8* buffer, u32 offset) {
  u32 value;
  std::memcpy(&value, buffer + offset, sizeof value);
  return value;
}
inline void store16(u8* buffer, u32 offset, u16 value) { std::memcpy(buffer + offset, &value, sizeof value); }
inline void store32(u8* buffer, u32 offset, u32 value) { std::memcpy(buffer + offset, &value, sizeof value); }
inline s32 command_status(const u8* buffer) { return static_cast<s32>(load32(buffer, kCommandStatus)); }
inline void set_command_status(u8* buffer, s32 status) { store32(buffer, kCommandStatus, static_cast<u32>(status)); }
inline void set_driver_status(u8* buffer, s32 status) { store32(buffer, kDriverStatus, static_cast<u32>(status)); }

}  // namespace ktr::request
