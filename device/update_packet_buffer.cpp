/*
 * Keeps a single heap record behind a global pointer. Creating one first destroys its predecessor,
 * so a pointer from the accessor holds only until the next create or destroy.
 */
#include "device/update_packet_buffer.h"

#include <ktrbas/support/memory.h>

#include <cstring>

namespace {

FERXUpdatePacketBuffer* g_packetBuffer = nullptr;

}  // namespace

namespace ktr {

FERXUpdatePacketBuffer* update_packet_buffer() { return g_packetBuffer; }

bool create_update_packet_buffer() {
  destroy_update_packet_buffer();
  auto* record = static_cast<FERXUpdatePacketBuffer*>(SMAllocMem(sizeof(FERXUpdatePacketBuffer)));
  if (record == nullptr) return false;
  std::memset(record, 0, sizeof *record);
  g_packetBuffer = record;
  return true;
}

// Does nothing without a record, so create can call it unconditionally. bufferSize must match the
// allocation at pBuffer, since it sets how much is wiped.
void destroy_update_packet_buffer() {
  FERXUpdatePacketBuffer* record = g_packetBuffer;
  if (record == nullptr) return;
  if (record->pBuffer != nullptr) {
    // Image bytes do not stay behind in freed heap memory.
    explicit_bzero(record->pBuffer, record->bufferSize);
    SMFreeMem(record->pBuffer);
  }
  record->pBuffer = nullptr;
  record->bufferSize = 0;
  record->bytesFilled = 0;
  SMFreeMem(record);
  g_packetBuffer = nullptr;
}

}  // namespace ktr
