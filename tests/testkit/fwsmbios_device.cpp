#include "testkit/fwsmbios_device.h"

#include <cstring>

#include "device/request_layout.h"
#include "firmware/structure_index.h"

namespace ktr::testkit {

namespace rq = ktr::request;

namespace {

// The request function is a plain pointer without an object, so it finds the device built last
// through this; only one should live at a time.
FirmwareDevice* g_active = nullptr;

bool inside(u64 address, u64 length, u64 start, u64 size) {
  // The 64-bit sum does not wrap for 32-bit addresses: 0xFFFFFFF0 + 0x20 stays a large number
  // instead of becoming 0x10.
  return address >= start && address + length <= start + size;
}

}  // namespace

FirmwareDevice::FirmwareDevice() : savedRecord_(pMHCDG), savedRequest_(pfnUHDeviceIOControlG) {
  record_.deviceHandle = 7;
  pMHCDG = &record_;
  pfnUHDeviceIOControlG = &FirmwareDevice::entry;
  g_active = this;
}

FirmwareDevice::~FirmwareDevice() {
  g_active = nullptr;
  pMHCDG = savedRecord_;
  pfnUHDeviceIOControlG = savedRequest_;
}

void FirmwareDevice::set_smbios_table(u32 address, const std::vector<u8>& table, u16 count, u16 largest) {
  smbios_address = address;
  smbios_table = table;
  // A new table, as a new attach would read it.
  ktr::fw::drop_structure_index();
  std::array<u8, 28> record{};
  rq::store16(record.data(), 0, 1);
  record[2] = 2;
  record[3] = 7;
  rq::store32(record.data(), 4, address);
  rq::store16(record.data(), 8, static_cast<u16>(table.size()));
  rq::store16(record.data(), 10, count);
  rq::store16(record.data(), 12, largest);
  rq::store16(record.data(), 14, largest);
  set_smbios_record(record);
}

void FirmwareDevice::set_smbios_record(const std::array<u8, 28>& record) {
  smbios_record = record;
  cache_records();
}

// The record arrays are public; after changing one of these three directly, call this, or the
// library's cached copy stays old.
void FirmwareDevice::cache_records() {
  std::memcpy(record_.smbiosTableInfo, smbios_record.data(), smbios_record.size());
  std::memcpy(record_.hostSysInfo, host_sys_info.data(), host_sys_info.size());
  std::memcpy(record_.mpTableInfo, mp_record.data(), mp_record.size());
}

void FirmwareDevice::place(u32 address, const std::vector<u8>& bytes) { memory_[address] = bytes; }

bool FirmwareDevice::memory_read(u32 address, u8* out, u32 length) const {
  // The range must lie within one block; neighbouring blocks are not joined.
  for (const auto& [start, bytes] : memory_) {
    if (inside(address, length, start, bytes.size())) {
      std::memcpy(out, bytes.data() + (address - start), length);
      return true;
    }
  }
  return false;
}

void FirmwareDevice::set_rci_table(u32 address, const std::vector<u8>& table) {
  rci_address = address;
  rci_table = table;
  rci_record = {};
  rq::store16(rci_record.data(), 0, 1);
  rq::store32(rci_record.data(), 5, address);
  rq::store32(rci_record.data(), 9, static_cast<u32>(table.size()));
}

u32 FirmwareDevice::requests(u32 subFunction) const {
  auto found = counts_.find(subFunction);
  return found == counts_.end() ? 0 : found->second;
}

void FirmwareDevice::reset_counts() {
  counts_.clear();
  total_ = 0;
}

s32 FirmwareDevice::entry(u32, u32 code, void* in, u32 inSize, void* out, u32 outSize, u32* returned, void*) {
  if (returned != nullptr) *returned = 0;
  return g_active->serve(code, static_cast<u8*>(in), inSize, static_cast<u8*>(out), outSize);
}

s32 FirmwareDevice::serve(u32 code, u8* in, u32 inSize, u8* out, u32 outSize) {
  ++total_;
  // The countdown refuses once: with 3, two requests pass, the third returns 0, and the counter
  // rests at 0, which means off.
  if (refuse_at != 0 && --refuse_at == 0) return 0;
  if (code == rq::kCmosRequest) return serve_cmos(in, out);
  if (code != rq::kGeneralRequest || inSize < 48 || outSize < 48) return 0;
  // The general handler works in one buffer, so the request's first 48 bytes are copied to the
  // output.
  if (in != out) std::memcpy(out, in, 48);
  return serve_general(out, inSize, outSize);
}

s32 FirmwareDevice::serve_cmos(u8* in, u8* out) {
  // Failure is the preset state, so the early returns below leave -1 in both statuses although the
  // request itself returns 1.
  rq::set_driver_status(out, -1);
  rq::set_command_status(out, -1);
  u32 function = rq::load32(in, rq::kFunction);
  u32 indexPort = rq::load32(in, rq::kCmosIndexPort);
  u8 offset = in[rq::kCmosOffset];
  ++cmosRequests_;
  if (fail_cmos_at != 0 && --fail_cmos_at == 0) return 1;
  // An index port not seen before gets a bank of zeros here.
  auto& bank = cmos[indexPort];
  if (function == 0) {
    u8 value = bank[offset];
    if (offset == 0x0A && clock_busy_reads > 0) {
      --clock_busy_reads;
      value |= 0x80;
    }
    out[rq::kCmosValue] = value;
    cmos_log.push_back({false, indexPort, offset, value});
  } else if (function == 1) {
    bank[offset] = in[rq::kCmosValue];
    cmos_log.push_back({true, indexPort, offset, in[rq::kCmosValue]});
  } else {
    return 1;
  }
  rq::set_driver_status(out, 0);
  rq::set_command_status(out, 0);
  return 1;
}

s32 FirmwareDevice::serve_general(u8* buffer, u32 inSize, u32 outSize) {
  u32 subFunction = rq::load32(buffer, rq::kFunction);
  ++counts_[subFunction];
  rq::set_driver_status(buffer, 0);
  u8* reply = buffer + 48;
  u32 room = outSize - 48;
  u32 address = rq::load32(buffer, rq::kParameter1);
  u64 length = u64{rq::load32(buffer, rq::kParameter2)} * rq::load32(buffer, rq::kParameter3);
  auto read_from = [&](const std::vector<u8>& table, u32 start) {
    rq::set_command_status(buffer, -1);
    if (!inside(address, length, start, table.size())) return 1;
    if (length > room) {
      rq::set_command_status(buffer, 16);
      return 1;
    }
    // An empty table has no data to copy from.
    if (length != 0) std::memcpy(reply, table.data() + (address - start), static_cast<size_t>(length));
    rq::set_command_status(buffer, 0);
    return 1;
  };
  switch (subFunction) {
    case 20: std::memcpy(buffer + 20, host_sys_info.data(), host_sys_info.size()); break;
    case 21: std::memcpy(buffer + 20, smbios_record.data(), smbios_record.size()); break;
    case 23: std::memcpy(buffer + 20, mp_record.data(), mp_record.size()); break;
    case 28: std::memcpy(buffer + 20, rci_record.data(), rci_record.size()); break;
    case 22:
      if (longest_table_read != 0 && length > longest_table_read) {
        rq::set_command_status(buffer, -1);
        return 1;
      }
      return read_from(smbios_table, smbios_address);
    case 26:
      if (rci_table.empty()) {
        rq::set_command_status(buffer, 7);
        return 1;
      }
      return read_from(rci_table, rci_address);
    case 27: {
      rq::set_command_status(buffer, -1);
      if (!inside(address, length, rci_address, rci_table.size())) return 1;
      u64 count = std::min<u64>(length, inSize - 48);
      std::memcpy(rci_table.data() + (address - rci_address), reply, static_cast<size_t>(count));
      rq::set_command_status(buffer, 0);
      return 1;
    }
    case 0:
    case 24:
    case 32:
      rq::set_command_status(buffer, 2);
      if (length > room) {
        rq::set_command_status(buffer, 16);
        return 1;
      }
      if (memory_read(address, reply, static_cast<u32>(length))) rq::set_command_status(buffer, 0);
      return 1;
    default:
      if (other) return other(subFunction, buffer, inSize, outSize);
      rq::set_command_status(buffer, 1);
      return 0;
  }
  rq::set_command_status(buffer, 0);
  return 1;
}

}  // namespace ktr::testkit
