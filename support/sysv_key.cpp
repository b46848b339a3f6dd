/*
 * Turns a record's name into a System V key.
 */
#include "support/sysv_key.h"

#include <sys/ipc.h>

#include <ktrbas/support/key_registry.h>

namespace ktr {

bool sysv_key_of(const OSSyncInfo* record, s32* keyOut) {
  if (record->pName == nullptr) {
    *keyOut = IPC_PRIVATE;
    return true;
  }
  u32 key = GetUniqueKeyFromStr(record->pName);
  // 0 equals IPC_PRIVATE, so a named record must fail here; keyOut stays unwritten.
  if (key == 0) return false;
  *keyOut = static_cast<s32>(key);  // the same 32 bits as key_t
  return true;
}

}  // namespace ktr
