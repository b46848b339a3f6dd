// One general request as the dispatcher's sub-function handlers see it.
#pragma once

#include <ktrbas/device/module.h>

#include "device/request_layout.h"

namespace ktr {

struct GeneralRequest {
  u32 deviceHandle;
  u8* in;
  u32 inSize;
  u8* out;
  u32 outSize;
  u32* bytesReturned;
  void* reserved;
  u32 returned;  // bytes returned so far
  bool forwarded = false;  // the lower request function answered, with its own count

  u8* reply() const { return out + request::kHeaderSize; }
  const u8* request_data() const { return in + request::kHeaderSize; }
  // Room for reply data in the output.
  u32 room() const { return outSize - request::kHeaderSize; }
  // Bytes of request data in the input.
  u32 request_length() const { return inSize - request::kHeaderSize; }
  u32 parameter(u32 offset) const { return request::load32(out, offset); }
  void set_status(s32 status) const { request::set_command_status(out, status); }
  s32 status() const { return request::command_status(out); }
  // Passes the request on unchanged.
  s32 forward();
};

// Hands a request to the lower request function of the user-mode device
// context: its result, FALSE when there is none.
s32 forward_request(u32 deviceHandle, u32 code, void* in, u32 inSize, void* out, u32 outSize, u32* bytesReturned,
                    void* reserved);
// The cached records of the user-mode device context (never null while the
// dispatcher is installed; a zeroed record otherwise).
const UHBASDeviceContext& device_context();

// Sub-function handlers: each returns the request's result.
s32 serve_memory_read(GeneralRequest& request);
s32 serve_apm_command(GeneralRequest& request);
s32 serve_port_write_read(GeneralRequest& request);
s32 serve_irq_table_read(GeneralRequest& request);
s32 serve_table_info(GeneralRequest& request, u32 subFunction);
s32 serve_smbios_table_read(GeneralRequest& request);
s32 serve_rci_table_read(GeneralRequest& request);
s32 serve_rci_table_write(GeneralRequest& request);
s32 serve_pci_find(GeneralRequest& request, u32 subFunction);
s32 serve_pci_config_read(GeneralRequest& request);
s32 serve_pci_config_write(GeneralRequest& request);
s32 serve_vpd_read(GeneralRequest& request);
s32 serve_image_write(GeneralRequest& request);
s32 serve_image_read(GeneralRequest& request);

// A sub-function whose back end this build lacks: unsupported.
s32 unsupported(GeneralRequest& request);

}  // namespace ktr
