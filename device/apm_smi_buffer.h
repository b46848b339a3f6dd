// The base driver's SMI buffer as the APM path asks for it: a size through
// "smi_data_buf_size", the physical address from "smi_data_buf_phys_addr",
// and, when the sysfs files cannot give one, the old device node.
#pragma once

#include <ktrbas/types.h>

#include <fcntl.h>

#include "platform/host.h"

namespace ktr::apm {

// A kernel file's descriptor, closed with the object.
class KernelFile {
 public:
  KernelFile(const char* path, int flags) : fd_(host().open(path, flags | O_CLOEXEC, 0)) {}
  ~KernelFile() {
    if (fd_ != -1) host().close(fd_);
  }
  KernelFile(const KernelFile&) = delete;
  KernelFile& operator=(const KernelFile&) = delete;
  bool is_open() const { return fd_ != -1; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

constexpr const char* kSmiData = "/sys/devices/platform/revuvo/smi_data";

// Old device node requests: ioctl number, header fields and functions.
constexpr unsigned long kNodeRequest = 0x5501;
constexpr u32 kNodeStatus = 8;
constexpr u32 kNodeFunction = 12;
constexpr u32 kNodeLength = 16;
constexpr u32 kNodeFirstParameter = 20;
constexpr u32 kNodeFunctionMakeBuffer = 44;
constexpr u32 kNodeFunctionReadReply = 48;
constexpr u32 kNodeFunctionWriteCommand = 49;

// The physical address of an SMI buffer of at least size bytes through the
// sysfs files only, or 0.
u32 sysfs_smi_buffer(u32 size);
// The same, falling back to the device node: 0 when neither gives one.
u32 smi_buffer(u32 size);
// Whether a module device handle names an open device node.
inline bool is_device_node(s32 handle) { return handle != 2 && handle != -1; }

}  // namespace ktr::apm
