// The System V key of a named object: the number the key registry keeps for
// the record's derived key string, so that every process agrees on it.
#pragma once

#include <ktrbas/support/sync.h>

namespace ktr {

// The key of record through keyOut: 0 (the private key) for an unnamed
// record, else the registry's number. False when the registry gives none.
bool sysv_key_of(const OSSyncInfo* record, s32* keyOut);

}  // namespace ktr
