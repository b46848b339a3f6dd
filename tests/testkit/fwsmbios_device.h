// A stand-in for the module's device request function that answers the
// firmware layer's requests from test tables, so that structure access,
// commands, identity and the processor map can be driven one case at a time:
//
//   ktr::testkit::FirmwareDevice device;          // installs itself
//   device.smbios.set_table(0x1000, table_bytes); // and the cached record
//   ... SMBIOSGetStruct(...) ...
//   EXPECT_EQ(device.requests(22), 3u);
//
// It keeps the bounds the request path keeps (table reads stay inside the
// table, reply data inside the room) and records what it was asked.
#pragma once

#include <ktrbas/device/module.h>
#include <ktrbas/types.h>

#include <array>
#include <functional>
#include <map>
#include <vector>

namespace ktr::testkit {

struct CmosAccess {
  bool write;
  u32 indexPort;
  u8 offset;
  u8 value;
};

class FirmwareDevice {
 public:
  FirmwareDevice();
  ~FirmwareDevice();
  FirmwareDevice(const FirmwareDevice&) = delete;
  FirmwareDevice& operator=(const FirmwareDevice&) = delete;

  // The SMBIOS structure table, served by sub-function 22, and the record
  // that sub-function 21 returns and the module context record caches.
  // set_table fills the record from the bytes: count = number of structures
  // given, largest = the largest structure's size.
  void set_smbios_table(u32 address, const std::vector<u8>& table, u16 count, u16 largest);
  void set_smbios_record(const std::array<u8, 28>& record);
  std::array<u8, 28> smbios_record{};
  std::vector<u8> smbios_table;
  u32 smbios_address = 0;

  // Host system information (sub-function 20) and MP table information (23).
  std::array<u8, 9> host_sys_info{};
  std::array<u8, 26> mp_record{};
  // Cache the served records in the module context record, as the attach does.
  void cache_records();

  // Physical memory served by sub-functions 0, 24 and 32: blocks by address.
  void place(u32 address, const std::vector<u8>& bytes);
  bool memory_read(u32 address, u8* out, u32 length) const;

  // The RCI table (sub-functions 26 to 28).
  void set_rci_table(u32 address, const std::vector<u8>& table);
  std::vector<u8> rci_table;
  u32 rci_address = 0;
  std::array<u8, 17> rci_record{};

  // CMOS banks by index port; every access is logged.
  std::map<u32, std::array<u8, 256>> cmos;
  std::vector<CmosAccess> cmos_log;
  // The n-th CMOS request from now (1-based) fails with command status -1; 0 off.
  u32 fail_cmos_at = 0;
  // The RTC status register A reads with bit 7 set this many times.
  u32 clock_busy_reads = 0;

  // Sub-functions not modelled go to this handler when set: it gets the
  // buffer and sizes and returns the request function's result.
  std::function<s32(u32 subFunction, u8* buffer, u32 inSize, u32 outSize)> other;

  // Structure table reads (sub-function 22) longer than this many bytes are
  // refused with command status -1; 0 off.
  u32 longest_table_read = 0;

  // The n-th request from now (1-based, any code) is refused; 0 off.
  u32 refuse_at = 0;

  u32 requests(u32 subFunction) const;
  u32 total_requests() const { return total_; }
  u32 cmos_requests() const { return cmosRequests_; }
  void reset_counts();

 private:
  static s32 entry(u32 handle, u32 code, void* in, u32 inSize, void* out, u32 outSize, u32* returned, void* reserved);
  s32 serve(u32 code, u8* in, u32 inSize, u8* out, u32 outSize);
  s32 serve_general(u8* buffer, u32 inSize, u32 outSize);
  s32 serve_cmos(u8* in, u8* out);

  FERXModuleContextData record_{};
  FERXModuleContextData* savedRecord_;
  FERXDeviceIoControlFN savedRequest_;
  std::map<u32, std::vector<u8>> memory_;
  std::map<u32, u32> counts_;
  u32 total_ = 0;
  u32 cmosRequests_ = 0;
};

}  // namespace ktr::testkit
