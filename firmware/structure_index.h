// Where each structure of the table starts, with its type and handle, kept
// from one walk of the table so that a lookup knows how much of the table
// its walk has to read. The index only bounds that read: the walk itself
// runs over the table's live bytes, so an index that no longer fits the
// table cannot change a result; the lookup that finds it out drops it.
#pragma once

#include <ktrbas/types.h>

#include "firmware/firmware_records.h"
#include "firmware/table_image.h"

namespace ktr::fw {

struct IndexLookup {
  enum class Answer { kNoIndex, kFound, kNotFound };
  Answer answer = Answer::kNoIndex;
  // Found: the structure's address, and the bytes from the table's start to
  // the end of its window; otherwise the table's length.
  u32 address = 0;
  u32 prefix = 0;
};

// What the index of this table says of a lookup by type and instance (mode
// 1) or by handle.
IndexLookup look_up_structure(const SmbiosTable& table, u16 mode, u8 type, u16 instance, u16 handle);

// The spare bytes a whole-table image needs for the index of its table.
u32 index_size(const SmbiosTable& table);

// Indexes the structures of a whole-table image read with index_size()
// spare bytes, as the lookup walk visits them: the index keeps the image's
// buffer, and the image is empty afterwards.
void index_structures(TableImage& image);

// Forgets the index: the table information was read again, the device
// closed, or a lookup found the table changed.
void drop_structure_index();

}  // namespace ktr::fw
