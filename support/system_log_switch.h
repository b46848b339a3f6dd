// Whether the system log is on for this process: read once from the suite's
// installation file, on the first log request.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// 0 on or -1 off, reading the installation file on the first call.
s32 system_log_state();

namespace test {

// Forgets the state read, so that the next log request reads the file again.
void reset_system_log_state();

}  // namespace test

}  // namespace ktr
