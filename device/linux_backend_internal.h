// The pieces of the Linux SMI and firmware-update back end behind
// UMLXDeviceIoControl.
#pragma once

#include <ktrbas/types.h>

#include "device/driver_file.h"

namespace ktr {

// One request as the back end's handlers see it; the outcome goes to the
// command status of the output.
struct LinuxRequest {
  u8* in;
  u32 inSize;
  u8* out;
  u32 outSize;

  void set_status(s32 status) const;
  // Sets the command status; TRUE when it is 0, else FALSE.
  s32 finish(s32 status) const;
};

// The SMI buffer through the sysfs size and address files only: its physical
// address, or 0 when the driver could not provide size bytes.
u32 sysfs_smi_buffer_address(u32 size);

// The calling-interface command (request codes 0x40046c0f and 0x40046c10).
s32 serve_calling_interface(const LinuxRequest& request);
// Where the argument data of a checked command lie.
struct CallIntfArguments {
  u32 count;  // buffer arguments
  u32 fixed;  // bytes before the argument data
  u32 data;   // bytes of argument data
};
// The size checks of a command with its argument data: 0, 15 when the input
// is shorter than it declares, 16 when the reply would not fit the output.
s32 check_argument_sizes(const LinuxRequest& request, const CallIntfArguments& arguments);
// The calling interface through the sysfs files: 0 or a status.
s32 smi_command_sysfs(const LinuxRequest& request, const CallIntfArguments& arguments);
// The calling interface through the old device node: 0 or a status.
s32 smi_command_node(const LinuxRequest& request, const CallIntfArguments& arguments);
// Points each descriptor's register in the command at its data, for an SMI
// buffer at address with the argument data from its byte 53.
void point_argument_registers(u8* in, const CallIntfArguments& arguments, u32 address);
// Sets the descriptors' registers back to 0.
void clear_argument_registers(u8* in, const CallIntfArguments& arguments);

// The argument registers point at the SMI buffer only while the command
// runs; the caller's buffer gets 0 in them again on every way out.
class PointedRegisters {
 public:
  PointedRegisters(u8* in, const CallIntfArguments& arguments) : in_(in), arguments_(arguments) {}
  ~PointedRegisters() {
    if (pointed_) clear_argument_registers(in_, arguments_);
  }
  PointedRegisters(const PointedRegisters&) = delete;
  PointedRegisters& operator=(const PointedRegisters&) = delete;
  void point(u32 address) {
    point_argument_registers(in_, arguments_, address);
    pointed_ = true;
  }

 private:
  u8* in_;
  const CallIntfArguments& arguments_;
  bool pointed_ = false;
};

// The SMI buffer's first bytes for a calling-interface buffer: signature,
// mark, SMI command port and code.
void fill_smi_header(u8* buffer, const u8* in);

// Firmware-update sub-functions of the general request.
s32 serve_image_write(const LinuxRequest& request);
s32 serve_image_reset(const LinuxRequest& request);
s32 serve_image_read_back(const LinuxRequest& request);
s32 serve_image_packet(const LinuxRequest& request);

// Opens the firmware class's "loading" file, which appears some time after
// the update driver was told to expect an image: up to 20 attempts, with
// short sleeps between them. Not open after the last attempt.
DriverFile open_firmware_loading();

}  // namespace ktr
