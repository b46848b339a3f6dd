/*
 * Maps an error number to a fixed text and appends that text to the system log; an error without a
 * text leaves the log untouched.
 */
#include "support/semaphore_creation_log.h"

#include <cerrno>

#include <ktrbas/support/sysservices.h>

namespace ktr {

// The text is a string literal, so callers must not free it.
const char* semaphore_creation_failure_message(int error) {
  switch (error) {
    case ENOMEM:
      return "A semaphore set could not be created because the system has not enough memory for the new data "
             "structure\n";
    case ENOSPC:
      return "A semaphore set has to be created but the system limit for the maximum number of semaphore sets has "
             "been exceeded\n";
    default:
      return nullptr;
  }
}

void log_semaphore_creation_failure(int error) {
  const char* message = semaphore_creation_failure_message(error);
  if (message == nullptr) return;
  // The caller's errno is the reason it reports; writing the log must not
  // change it.
  const int saved = errno;
  OSAppendToSysLog(kSemaphoreLogType, kSemaphoreLogCategory, kSemaphoreLogEventId, kSemaphoreLogSource, message);
  errno = saved;
}

}  // namespace ktr
