// General requests served from the firmware tables found at attach: their
// information records, and reads and writes kept inside each table.
#include <algorithm>
#include <cstring>

#include "device/dispatcher_backends.h"
#include "device/dispatcher_requests.h"
#include "device/table_records.h"

namespace ktr {
namespace {

namespace rq = request;
namespace tr = table_record;

// The window a read or write asks for, in 64 bits so that no sum wraps.
struct Window {
  u64 address;
  u64 length;
};

// Parameter 2 times parameter 3 gives the length, so 0x10000 by 0x10000 asks for 0x100000000 bytes
// here instead of wrapping to 0.
Window requested_window(const GeneralRequest& request) {
  return {request.parameter(rq::kParameter1),
          u64{request.parameter(rq::kParameter2)} * request.parameter(rq::kParameter3)};
}

// Both ends must lie within the table; a window that ends exactly at the table's end passes. With
// 32-bit sums, address 0xFFFFFFF0 and length 0x20 would end at 0x10 and pass the upper check; here
// the end is 0x100000010.
bool inside_table(const Window& window, u64 tableAddress, u64 tableLength) {
  return window.address >= tableAddress && window.address + window.length <= tableAddress + tableLength;
}

// Reads a window of a table into the reply: -1 out of bounds or failed,
// 16 beyond the room, 0 done.
s32 read_table_window(GeneralRequest& request, const Window& window, u64 tableAddress, u64 tableLength,
                      u32 (*read)(u32, void*, u32)) {
  // Sets no status of its own: the callers put -1 in place beforehand, and that stands for a
  // window out of bounds or a failed read. TRUE says only that the request was answered.
  if (!inside_table(window, tableAddress, tableLength)) return TRUE;
  if (window.length > request.room()) {
    request.set_status(KTR_BUFFER_TOO_SMALL);
    return TRUE;
  }
  // The narrowing loses nothing, since the length is already within the 32-bit room.
  auto length = static_cast<u32>(window.length);
  if (read(static_cast<u32>(window.address), request.reply(), length) != 0) {
    request.set_status(0);
    request.returned += length;
  }
  return TRUE;
}

}  // namespace

// The record goes where the parameters start, not into the reply data, and the returned count is
// left alone.
s32 serve_table_info(GeneralRequest& request, u32 subFunction) {
  const UHBASDeviceContext& context = device_context();
  u8* reply = request.out + rq::kParameter1;
  switch (subFunction) {
    case 20: std::memcpy(reply, context.hostSysInfo, sizeof context.hostSysInfo); break;
    case 21: std::memcpy(reply, context.smbiosTableInfo, sizeof context.smbiosTableInfo); break;
    case 23: std::memcpy(reply, context.mpTableInfo, sizeof context.mpTableInfo); break;
    // Any sub-function but 20, 21 and 23 gets this record.
    default: std::memcpy(reply, context.rciTableInfo, sizeof context.rciTableInfo); break;
  }
  request.set_status(0);
  return TRUE;
}

s32 serve_irq_table_read(GeneralRequest& request) {
  const DispatcherBackends& backends = dispatcher_backends();
  if (backends.pci_irq_table_read == nullptr) return unsupported(request);
  const u8* info = device_context().smbiosTableInfo;
  // Stands as the answer when the table is absent.
  request.set_status(-1);
  if (!tr::present(info, tr::kIrqTablePresent)) return TRUE;
  if (request.room() < rq::kHeaderSize) {
    request.set_status(KTR_BUFFER_TOO_SMALL);
    return TRUE;
  }
  // A table larger than the room is cut, not refused: with 512 bytes of room and a 600-byte table,
  // 512 are read and counted.
  u32 length = std::min(request.room(), rq::load32(info, tr::kIrqTableSize));
  if (backends.pci_irq_table_read(rq::load32(info, tr::kIrqTableAddress), request.reply(), length) == 0) {
    request.set_status(KTR_DATA_ERROR);
    return TRUE;
  }
  request.set_status(0);
  request.returned += length;
  return TRUE;
}

s32 serve_smbios_table_read(GeneralRequest& request) {
  const DispatcherBackends& backends = dispatcher_backends();
  if (backends.smbios_table_read == nullptr) return unsupported(request);
  const u8* info = device_context().smbiosTableInfo;
  request.set_status(-1);
  return read_table_window(request, requested_window(request), rq::load32(info, tr::kStructTableAddress),
                           rq::load16(info, tr::kStructTableLength), backends.smbios_table_read);
}

s32 serve_rci_table_read(GeneralRequest& request) {
  const DispatcherBackends& backends = dispatcher_backends();
  if (backends.rci_table_read == nullptr) return unsupported(request);
  const u8* info = device_context().rciTableInfo;
  request.set_status(-1);
  // A missing table gets its own status, so -1 is left to mean a bad window or a failed read.
  if (!tr::present(info, tr::kRciPresent)) {
    request.set_status(KTR_NOT_PRESENT);
    return TRUE;
  }
  return read_table_window(request, requested_window(request), rq::load32(info, tr::kRciAddress),
                           rq::load32(info, tr::kRciLength), backends.rci_table_read);
}

s32 serve_rci_table_write(GeneralRequest& request) {
  const DispatcherBackends& backends = dispatcher_backends();
  if (backends.rci_table_write == nullptr) return unsupported(request);
  const u8* info = device_context().rciTableInfo;
  request.set_status(-1);
  if (!tr::present(info, tr::kRciPresent)) {
    request.set_status(KTR_NOT_PRESENT);
    return TRUE;
  }
  Window window = requested_window(request);
  // The check covers the whole window asked for, before the length is cut to the data supplied.
  if (!inside_table(window, rq::load32(info, tr::kRciAddress), rq::load32(info, tr::kRciLength))) return TRUE;
  // Never more than the input holds: a 32-byte window with 20 bytes of data writes 20. The result
  // fits 32 bits because the request length does.
  auto length = static_cast<u32>(std::min<u64>(request.request_length(), window.length));
  if (backends.rci_table_write(static_cast<u32>(window.address), request.request_data(), length) != 0) {
    request.set_status(0);
  }
  return TRUE;
}

}  // namespace ktr
