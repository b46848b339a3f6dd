// Whether a key (or any data) waits on standard input.
#include <ktrbas/support/sysservices.h>

#include <sys/select.h>

extern "C" u32 OSkbhit(void) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(0, &readable);
  struct timeval now = {0, 0};
  return ::select(1, &readable, nullptr, nullptr, &now) > 0 && FD_ISSET(0, &readable) ? 1u : 0u;
}
