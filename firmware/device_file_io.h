// Reads and writes of the firmware device files under "/dev/char/mem/".
// Each call opens the file anew, so calls may run on several threads.
#pragma once

#include <ktrbas/types.h>

#include <sys/types.h>

namespace ktr::fw {

inline constexpr const char* kSmbiosDeviceFile = "/dev/char/mem/smbios";
inline constexpr const char* kPirDeviceFile = "/dev/char/mem/pir";
inline constexpr const char* kRciDeviceFile = "/dev/char/mem/rci";

// Reads exactly length bytes at offset: 0, 7 when the file does not open,
// -1 when the seek fails or fewer bytes came.
s32 ReadDeviceFileAt(const char* path, u32 offset, void* buffer, u32 length);
// Writes exactly length bytes at offset: true when all were written.
bool write_device_file_at(const char* path, u32 offset, const void* buffer, u32 length);
// Reads from the start of the file as a stream does: up to length bytes,
// fewer at the end of the file. The count read, or -1 when the file does not
// open.
ssize_t read_device_file_start(const char* path, void* buffer, u32 length);

}  // namespace ktr::fw
