// The machine's name as the logs record it.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// The host name into buffer (size bytes, cut to size - 1): 0 or the lookup's
// status.
s32 log_host_name(char* buffer, u32 size);

}  // namespace ktr
