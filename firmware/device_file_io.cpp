/*
 * Moves exact byte ranges between buffers and host device files. Each transfer opens its own
 * descriptor, seeks if an offset is given, loops until the length is done and closes on scope
 * exit, so no file position is shared between calls. The exported table functions pick a path and
 * turn the outcome into 1 for success and 0 for failure.
 */
#include "firmware/device_file_io.h"

#include <ktrbas/firmware/tables.h>

#include <cerrno>
#include <fcntl.h>

#include "platform/host.h"

namespace ktr::fw {

namespace {

// A descriptor of a host file, closed at scope end.
class DeviceFile {
 public:
  DeviceFile(const char* path, int flags) : fd_(host().open(path, flags | O_CLOEXEC, 0)) {}
  ~DeviceFile() {
    if (fd_ >= 0) host().close(fd_);
  }
  // A copy would close the same descriptor twice.
  DeviceFile(const DeviceFile&) = delete;
  DeviceFile& operator=(const DeviceFile&) = delete;
  bool is_open() const { return fd_ >= 0; }
  bool seek(u32 offset) const {
    return host().lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
  }
  // Reads until length bytes came, the file ended or a read failed.
  size_t read_fully(void* buffer, u32 length) const {
    auto* out = static_cast<u8*>(buffer);
    size_t done = 0;
    while (done < length) {
      // A short read continues where it stopped: with length 31 and 20 bytes received, the next
      // call asks for 11 at out + 20.
      ssize_t got = host().read(fd_, out + done, length - done);
      if (got < 0 && errno == EINTR) continue;
      // End of file and a read error both end the loop; the caller sees them only as a count below
      // length.
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    return done;
  }
  bool write_fully(const void* buffer, u32 length) const {
    const auto* in = static_cast<const u8*>(buffer);
    size_t done = 0;
    while (done < length) {
      ssize_t put = host().write(fd_, in + done, length - done);
      if (put < 0 && errno == EINTR) continue;
      // A write that accepts 0 bytes counts as failure, since retrying it could loop forever.
      if (put <= 0) return false;
      done += static_cast<size_t>(put);
    }
    return true;
  }

 private:
  int fd_;
};

// Inverts the status convention: 0 becomes 1, while a file that does not open and a short read
// both become 0.
u32 read_exactly(const char* path, u32 address, void* buffer, u32 length) {
  if (buffer == nullptr) return 0;
  return ReadDeviceFileAt(path, address, buffer, length) == 0 ? 1 : 0;
}

u32 write_exactly(const char* path, u32 address, const void* buffer, u32 length) {
  if (buffer == nullptr) return 0;
  return write_device_file_at(path, address, buffer, length) ? 1 : 0;
}

}  // namespace

s32 ReadDeviceFileAt(const char* path, u32 offset, void* buffer, u32 length) {
  DeviceFile file(path, O_RDONLY);
  if (!file.is_open()) return KTR_NOT_PRESENT;
  if (!file.seek(offset) || file.read_fully(buffer, length) != length) return KTR_FAILED;
  return 0;
}

bool write_device_file_at(const char* path, u32 offset, const void* buffer, u32 length) {
  DeviceFile file(path, O_WRONLY);
  // Stops at the first step that fails; bytes written before a failed write stay in the file.
  return file.is_open() && file.seek(offset) && file.write_fully(buffer, length);
}

ssize_t read_device_file_start(const char* path, void* buffer, u32 length) {
  DeviceFile file(path, O_RDONLY);
  if (!file.is_open()) return -1;
  // A read error after some bytes still returns the count so far, so callers must compare it with
  // the length they need.
  return static_cast<ssize_t>(file.read_fully(buffer, length));
}

}  // namespace ktr::fw

extern "C" {

u32 SMBIOSOSSmbiosTableRead(u32 address, void* buffer, u32 length) {
  return ktr::fw::read_exactly(ktr::fw::kSmbiosDeviceFile, address, buffer, length);
}

u32 SMBIOSOSPciIrqTableRead(u32 address, void* buffer, u32 length) {
  return ktr::fw::read_exactly(ktr::fw::kPirDeviceFile, address, buffer, length);
}

u32 SMBIOSOSRciTableRead(u32 address, void* buffer, u32 length) {
  return ktr::fw::read_exactly(ktr::fw::kRciDeviceFile, address, buffer, length);
}

u32 SMBIOSOSRciTableWrite(u32 address, const void* buffer, u32 length) {
  return ktr::fw::write_exactly(ktr::fw::kRciDeviceFile, address, buffer, length);
}

}  // extern "C"
