// SMBIOSGetStruct: a structure by type and instance, or by handle. The walk
// runs over the table's bytes from its start to the wanted structure, read
// with one request; the structure index says how far that is. Where that
// read is refused, the walk reads one window per structure.
#include <ktrbas/firmware/smbios.h>

#include "firmware/smbios_window.h"
#include "firmware/structure_index.h"
#include "firmware/structure_lookup.h"
#include "firmware/table_image.h"

namespace {

using namespace ktr::fw;

// Whether the walk ended where the index said it would.
bool index_held(const IndexLookup& lookup, s32 status, u32 found) {
  switch (lookup.answer) {
    case IndexLookup::Answer::kFound:
      return status == 0 && found == lookup.address;
    case IndexLookup::Answer::kNotFound:
      return status != 0;
    case IndexLookup::Answer::kNoIndex:
      break;
  }
  return true;
}

}  // namespace

extern "C" {

s32 SMBIOSGetStruct(u16* size, void* buffer, u16 mode, u8 type, u16 instance, u16 handle) {
  using namespace ktr::fw;
  if (size == nullptr || buffer == nullptr) return KTR_INVALID_PARAMETER;
  SmbiosTable table = cached_smbios_table();
  if (!table.present) return KTR_NOT_PRESENT;
  if (table.structureCount == 0) return -1;
  const StructureSelector selector(mode, type, instance, handle);
  u32 found = 0;

  IndexLookup lookup = look_up_structure(table, mode, type, instance, handle);
  for (int pass = 0; pass < 2; ++pass) {
    // Only a structure the index knows bounds the read; any other lookup
    // walks the whole table.
    bool whole = lookup.answer != IndexLookup::Answer::kFound;
    // The first lookup on a table reads it with room for its index: the
    // index needs no allocation of its own.
    bool indexing = lookup.answer == IndexLookup::Answer::kNoIndex;
    TableImage image(table);
    TableImage::Read read = image.read(whole ? table.length : lookup.prefix, indexing ? index_size(table) : 0);
    if (read == TableImage::Read::kNoMemory) return -1;
    if (read == TableImage::Read::kRefused) break;
    ImageWindow window(image);
    s32 status = find_structure(window, table, selector, &found);
    if (status != kBeyondImage) {
      s32 result = status != 0 ? status : copy_structure(window, size, buffer);
      if (indexing) {
        index_structures(image);
      } else if (!index_held(lookup, status, found)) {
        drop_structure_index();
      }
      return result;
    }
    // The wanted structure lies further on than the index says: the table
    // changed under it. Walk the whole table, and index it again.
    lookup = IndexLookup{};
  }

  StructureWindow window(table);
  if (!window.allocate()) return -1;
  s32 status = find_structure(window, table, selector, &found);
  return status != 0 ? status : copy_structure(window, size, buffer);
}

}  // extern "C"
