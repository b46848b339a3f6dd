#include "firmware/structure_index.h"

#include <pthread.h>

#include <ktrbas/support/memory.h>

namespace ktr::fw {

namespace {

struct IndexEntry {
  u32 address;
  u16 handle;
  u8 type;
};

struct StructureIndex {
  SmbiosTable table;
  // The block the entries live in: the spare end of a table image's buffer.
  u8* block = nullptr;
  IndexEntry* entries = nullptr;
  u32 count = 0;
};

pthread_mutex_t g_indexMutex = PTHREAD_MUTEX_INITIALIZER;
StructureIndex g_index;

bool same_table(const SmbiosTable& a, const SmbiosTable& b) {
  return a.present == b.present && a.address == b.address && a.length == b.length &&
         a.structureCount == b.structureCount && a.largestStructure == b.largestStructure;
}

// Swaps the index for another under the lock; the old entries are freed
// outside it.
void replace_index(const StructureIndex& next) {
  pthread_mutex_lock(&g_indexMutex);
  u8* old = g_index.block;
  g_index = next;
  pthread_mutex_unlock(&g_indexMutex);
  SMFreeMem(old);
}

}  // namespace

IndexLookup look_up_structure(const SmbiosTable& table, u16 mode, u8 type, u16 instance, u16 handle) {
  IndexLookup lookup;
  pthread_mutex_lock(&g_indexMutex);
  if (g_index.entries != nullptr && same_table(g_index.table, table)) {
    lookup.answer = IndexLookup::Answer::kNotFound;
    lookup.prefix = table.length;
    StructureSelector selector(mode, type, instance, handle);
    for (u32 n = 0; n < g_index.count; ++n) {
      const IndexEntry& entry = g_index.entries[n];
      if (!selector.wanted(entry.type, entry.handle)) continue;
      u32 window = 0;
      if (window_length(table, entry.address, &window) != 0) break;
      lookup.answer = IndexLookup::Answer::kFound;
      lookup.address = entry.address;
      lookup.prefix = entry.address - table.address + window;
      break;
    }
  }
  pthread_mutex_unlock(&g_indexMutex);
  return lookup;
}

u32 index_size(const SmbiosTable& table) { return u32{table.structureCount} * sizeof(IndexEntry); }

void index_structures(TableImage& image) {
  const SmbiosTable& table = image.table();
  if (table.structureCount == 0 || image.spare_size() < index_size(table)) {
    drop_structure_index();
    return;
  }
  StructureIndex next;
  next.table = table;
  next.entries = reinterpret_cast<IndexEntry*>(image.spare());
  ImageWindow window(image);
  u64 address = table.address;
  for (u32 visited = 0; visited < table.structureCount; ++visited) {
    if (address > table.end() || window.read(static_cast<u32>(address)) != 0) break;
    u32 structSize = window.structure_size();
    if (structSize == 0) break;
    next.entries[next.count++] = {static_cast<u32>(address), window.handle(), window.type()};
    address += structSize;
  }
  next.block = image.release();
  replace_index(next);
}

void drop_structure_index() { replace_index(StructureIndex{}); }

}  // namespace ktr::fw
