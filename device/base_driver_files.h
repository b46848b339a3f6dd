// The systems-management base driver as the user-mode path reaches it: its
// sysfs files around the one SMI data buffer, and its older device node.
#pragma once

#include <ktrbas/types.h>

namespace ktr::base_driver {

constexpr const char* kSmiData = "/sys/devices/platform/revuvo/smi_data";
constexpr const char* kSmiRequest = "/sys/devices/platform/revuvo/smi_request";
constexpr const char* kBufferSize = "/sys/devices/platform/revuvo/smi_data_buf_size";
constexpr const char* kBufferAddress = "/sys/devices/platform/revuvo/smi_data_buf_phys_addr";

// The device node's one ioctl and its request header.
constexpr unsigned long kNodeRequest = 0x5501;
constexpr u32 kNodeStatus = 8;
constexpr u32 kNodeFunction = 12;
constexpr u32 kNodeParameterLength = 16;
constexpr u32 kNodeHeaderSize = 20;

// Function 44: make the SMI buffer.
constexpr u32 kMakeBufferFunction = 44;
constexpr u32 kMakeBufferRequestSize = 28;
constexpr u32 kMakeBufferAddress = 20;  // reply
constexpr u32 kMakeBufferWantedSize = 24;

// A descriptor value that stands for "no device node is open".
constexpr bool no_device_node(s32 handle) { return handle == 2 || handle == -1; }

}  // namespace ktr::base_driver
