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
constexpr uint32_t kGeneralRequest = 0x40046c07;
constexpr uint32_t kHostSysInfoFunction = 20;

void log_line(const char* what, const char* text) {
  const char* path = std::getenv("KTDIOM_LOG");
  if (path == nullptr) return;
  FILE* log = std::fopen(path, "a");
  if (log == nullptr) return;
  std::fprintf(log, "%s %s\n", what, text);
  std::fclose(log);
}

void log_number(const char* what, const char* format, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  log_line(what, text);
}

}  // namespace

STAND_IN_API int32_t QIMDeviceOpen(const char* path) {
  log_line("open", path != nullptr ? path : "(null)");
#ifdef KTDIOM_VARIANT_OPEN_FAILS
  return -1;
#else
  return path != nullptr && std::strcmp(path, "/dev/RyvBASDev") == 0 ? kDriverHandle : -1;
#endif
}

#ifndef KTDIOM_VARIANT_NO_IO_CONTROL
// Answers the BAS driver version with 4.2, so that a test tells it from the
// library's own user-mode answer, and the host system information of the
// device attach; refuses everything else.
STAND_IN_API int32_t QIMDeviceIoControl(uint32_t handle, uint32_t code, void* in, uint32_t inSize, void* out,
                                        uint32_t outSize, uint32_t* returned, void*) {
  uint32_t function = 0;
  if (inSize >= 20) std::memcpy(&function, static_cast<uint8_t*>(in) + 16, sizeof function);
  char text[32];
  std::snprintf(text, sizeof text, "%x %u", code, function);
  log_line("ioctl", text);
  if (handle != static_cast<uint32_t>(kDriverHandle)) return 0;
  auto* reply = static_cast<uint8_t*>(out);
  int32_t ok = 0;
  if (code == kGeneralRequest && function == kHostSysInfoFunction && inSize >= 48 && outSize >= 48) {
    if (in != out) std::memcpy(reply, in, 48);
    std::memcpy(reply + 8, &ok, sizeof ok);
    std::memcpy(reply + 12, &ok, sizeof ok);
    const uint8_t hostSysInfo[9] = {0xA5, 0, 0x34, 0x12, 3, 0, 0, 0, 0};
    std::memcpy(reply + 20, hostSysInfo, sizeof hostSysInfo);
    if (returned != nullptr) *returned = 48;
    return 1;
  }
  if (code != kBasRequest || inSize < 84 || outSize < 84 || function != 0) return 0;
  if (in != out) std::memcpy(reply, in, 84);
  std::memcpy(reply + 8, &ok, sizeof ok);
  std::memcpy(reply + 12, &ok, sizeof ok);
  reply[20] = 4;
  reply[21] = 2;
  if (returned != nullptr) *returned = 84;
  return 1;
}
#endif

STAND_IN_API int32_t QIMDeviceClose(int32_t handle) {
  log_number("close", "%d", static_cast<uint32_t>(handle));
  return 0;
}
