// A stand-in for the kernel driver access library, built in several variants
// to drive the library's choice of path: a complete one, one without its
// I/O-control function, and one whose device never opens. Each call is
// appended to the file named by KTDIOM_LOG, so a test can see what reached
// the "driver".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define STAND_IN_API extern "C" __attribute__((visibility("default")))

namespace {

// The handle the stand-in driver hands out.
constexpr int32_t kDriverHandle = 7;
constexpr uint32_t kBasRequest = 0x40046c00;

void log_line(const char* format, const char* text, uint32_t value) {
  const char* path = std::getenv("KTDIOM_LOG");
  if (path == nullptr) return;
  FILE* log = std::fopen(path, "a");
  if (log == nullptr) return;
  std::fprintf(log, format, text, value);
  std::fputc('\n', log);
  std::fclose(log);
}

}  // namespace

STAND_IN_API int32_t QIMDeviceOpen(const char* path) {
  log_line("open %s%u", path != nullptr ? path : "(null)", 0);
#ifdef KTDIOM_VARIANT_OPEN_FAILS
  return -1;
#else
  return path != nullptr && std::strcmp(path, "/dev/RyvBASDev") == 0 ? kDriverHandle : -1;
#endif
}

#ifndef KTDIOM_VARIANT_NO_IO_CONTROL
// Answers the BAS driver version with 4.2, so that a test tells it from the
// library's own user-mode answer; refuses everything else.
STAND_IN_API int32_t QIMDeviceIoControl(uint32_t handle, uint32_t code, void* in, uint32_t inSize, void* out,
                                        uint32_t outSize, uint32_t* returned, void*) {
  log_line("ioctl %s%x", "", code);
  if (handle != static_cast<uint32_t>(kDriverHandle) || code != kBasRequest || inSize < 84 || outSize < 84) return 0;
  auto* reply = static_cast<uint8_t*>(out);
  if (in != out) std::memcpy(reply, in, 84);
  uint32_t function;
  std::memcpy(&function, reply + 16, sizeof function);
  if (function != 0) return 0;
  int32_t ok = 0;
  std::memcpy(reply + 8, &ok, sizeof ok);
  std::memcpy(reply + 12, &ok, sizeof ok);
  reply[20] = 4;
  reply[21] = 2;
  if (returned != nullptr) *returned = 84;
  return 1;
}
#endif

STAND_IN_API int32_t QIMDeviceClose(int32_t handle) {
  log_line("close %s%u", "", static_cast<uint32_t>(handle));
  return 0;
}
