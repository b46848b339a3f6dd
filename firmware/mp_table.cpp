// The MP table information cached in the module context record, and entry
// lookups in the base and extended configuration tables.
#include "firmware/mp_table.h"

#include <ktrbas/firmware/mptable.h>
#include <ktrbas/firmware/tables.h>

#include "firmware/firmware_records.h"
#include "firmware/smbios_request.h"

namespace ktr::fw {

MpTable cached_mp_table() {
  MpTable table;
  FERXModuleContextData* record = context_record();
  if (record == nullptr) return table;
  auto info = cached_record<MPTableInfo>(record->mpTableInfo);
  table.present = info.mpPresent == TRUE;
  table.configTableAddress = info.configTableAddress;
  table.baseTableLength = info.baseTableLength;
  table.extendedTableLength = info.extendedTableLength;
  table.entryCount = info.entryCount;
  // Feature byte 1 is the lowest byte of the little-endian feature word.
  table.featureByte1 = static_cast<u8>(info.featureBytes1To4);
  return table;
}

// Sends one read request sized for count bytes; output is written only after the request
// succeeded, so a failed read leaves it untouched.
s32 read_mp_bytes(u32 address, u32 count, u8* output) {
  HeapRequest request;
  if (!request.allocate(count)) return -1;
  set_read_window(request.bytes(), address, count, 1);
  if (request.send(sub::kMpTableRead, kHeaderSize, request.size()) != 0) return -1;
  std::memcpy(output, request.data(), count);
  return 0;
}

}  // namespace ktr::fw

extern "C" {

s32 MPSGetTableInfoStruct(void) {
  FERXModuleContextData* record = ktr::fw::context_record();
  if (record == nullptr) return -1;
  return ktr::fw::copy_reply_to_cache(ktr::fw::sub::kMpTableInfo, record->mpTableInfo, sizeof record->mpTableInfo)
             ? 0
             : -1;
}

s32 MPSFindBCTEntryByType(u8 type, u16 instance, u16* size, void* buffer) {
  using namespace ktr::fw;
  if (size == nullptr || buffer == nullptr) return KTR_INVALID_PARAMETER;
  // Stays -1 unless the wanted entry is reached, and also when reading that entry fails.
  s32 outcome = -1;
  s32 walked = walk_base_entries(cached_mp_table(), type, [&](u32 index, u32 address, u32 entrySize) {
    if (index != instance) return false;
    // On entry size is the buffer's capacity, on success the entry's length. A buffer that is too
    // small leaves both size and buffer unchanged.
    if (*size < entrySize) {
      outcome = KTR_INVALID_PARAMETER;
    } else if (read_mp_bytes(address, entrySize, static_cast<u8*>(buffer)) == 0) {
      *size = static_cast<u16>(entrySize);
      outcome = 0;
    }
    return true;
  });
  return walked == 0 ? outcome : -1;
}

// Walks the extended table, which starts where the base table ends. Each step reads an entry's
// type and length bytes first and fetches the whole entry only for the match.
s32 MPSFindEXTEntryByType(u8 type, u16 instance, u16* size, void* buffer) {
  using namespace ktr::fw;
  if (size == nullptr || buffer == nullptr) return KTR_INVALID_PARAMETER;
  MpTable table = cached_mp_table();
  if (table.extendedTableLength == 0) return -1;
  // Summed in 64 bits so that a high table address cannot wrap to a low one; the loop rejects
  // addresses above 32 bits.
  u64 start = u64{table.configTableAddress} + table.baseTableLength;
  u32 ofType = 0;
  // Every entry, its two header bytes included, must lie inside the
  // extended table: one that reaches past it is as good as the table's end.
  for (u32 offset = 0; offset + 2 <= table.extendedTableLength;) {
    u64 address = start + offset;
    u8 entryHeader[2];
    if (address > UINT32_MAX || read_mp_bytes(static_cast<u32>(address), 2, entryHeader) != 0) return -1;
    u8 length = entryHeader[1];
    // A zero length would never advance offset, and the loop would not end.
    if (length == 0) return KTR_DATA_ERROR;
    // With an extended length of 20, an entry of 8 bytes at offset 16 would end at 24 and is
    // refused.
    if (offset + length > table.extendedTableLength) return -1;
    // The counter advances only on entries of the wanted type. For types A, B, A and instance 1 of
    // A, the first A compares 0, B is skipped, and the second A compares 1 and matches.
    if (entryHeader[0] == type && ofType++ == instance) {
      if (*size < length) return KTR_INVALID_PARAMETER;
      if (read_mp_bytes(static_cast<u32>(address), length, static_cast<u8*>(buffer)) != 0) return -1;
      *size = length;
      return 0;
    }
    offset += length;
  }
  return -1;
}

// A null buffer gives 0, the same result as bytes whose sum is zero.
u8 CheckSumu8(const void* buffer, u32 length) { return buffer != nullptr ? CheckSum8(buffer, length) : 0; }

}  // extern "C"
