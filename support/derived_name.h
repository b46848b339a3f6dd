// Derived names: a caller's object name never reaches the system as it is.
// The MD5 digits of the name, behind a prefix telling the kind, become a
// file path in the IPC directory (mutexes, file locks) or a key string for
// the key registry (semaphores, shared memory, events, read/write locks).
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// Number of digest digits in a derived name.
inline constexpr u32 kDigestDigits = 32;

// Size of the derived name of kind with its terminating zero, or 0 for an
// unknown kind or a file kind while the IPC directory is not set.
u32 derived_name_size(u32 kind);

// Writes the derived name of kind from the 32 digits into out, which holds
// derived_name_size(kind) bytes.
void write_derived_name(u32 kind, const char* digits, char* out, u32 size);

}  // namespace ktr
