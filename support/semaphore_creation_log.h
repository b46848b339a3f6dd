// The system-log messages of a semaphore set that cannot be created for want
// of system resources.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// Where these messages go in the system log.
inline constexpr u16 kSemaphoreLogType = 4;      // information
inline constexpr u16 kSemaphoreLogCategory = 1;  // "Data Engine"
inline constexpr u32 kSemaphoreLogEventId = 0;
inline constexpr const char kSemaphoreLogSource[] = "Hostwarden (Shared Library)";

// The message for the semget error, or nullptr when that error is not logged
// (only ENOMEM and ENOSPC are).
const char* semaphore_creation_failure_message(int error);

// Appends the message for error to the system log, if it has one.
void log_semaphore_creation_failure(int error);

}  // namespace ktr
