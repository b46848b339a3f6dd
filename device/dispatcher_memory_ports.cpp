// General requests served from physical memory, the APM handler and the ports.
#include <algorithm>
#include <cstring>

#include "device/dispatcher_backends.h"
#include "device/dispatcher_requests.h"

namespace ktr {
namespace {

namespace rq = request;

// Port write-then-read request fields.
constexpr u32 kWritePort = 20;
constexpr u32 kReadPort = 24;
constexpr u32 kFirstValue = 28;
constexpr u32 kSecondValue = 29;
constexpr u32 kReadValue = 30;
constexpr u32 kPortMode = 31;

}  // namespace

s32 serve_memory_read(GeneralRequest& request) {
  const DispatcherBackends& backends = dispatcher_backends();
  if (backends.physical_memory_read == nullptr) return unsupported(request);
  request.set_status(KTR_INVALID_PARAMETER);
  // Count times element size in 64 bits: a product that wraps must not pass the room check.
  u64 length = u64{request.parameter(rq::kParameter2)} * request.parameter(rq::kParameter3);
  if (length > request.room()) {
    request.set_status(KTR_BUFFER_TOO_SMALL);
    return TRUE;
  }
  auto count = static_cast<u32>(length);
  if (backends.physical_memory_read(request.parameter(rq::kParameter1), request.reply(), count) == TRUE) {
    request.set_status(0);
    request.returned += count;
  }
  return TRUE;
}

s32 serve_apm_command(GeneralRequest& request) {
  const DispatcherBackends& backends = dispatcher_backends();
  if (backends.apm_command == nullptr) return unsupported(request);
  // The command is worked on in place in the output. Its size is bounded by
  // the output, so a larger input cannot make the handler run past it; a
  // separate input buffer brings its command bytes along.
  if (request.in != request.out) {
    std::memmove(request.reply(), request.request_data(), std::min(request.room(), request.request_length()));
  }
  request.set_status(backends.apm_command(request.reply(), request.room()));
  return TRUE;
}

s32 serve_port_write_read(GeneralRequest& request) {
  const DispatcherBackends& backends = dispatcher_backends();
  if (backends.port_write8 == nullptr || backends.port_read8 == nullptr) return unsupported(request);
  auto writePort = static_cast<u16>(request.parameter(kWritePort));
  auto readPort = static_cast<u16>(request.parameter(kReadPort));
  u8 mode = request.out[kPortMode];
  if (mode == 0 || mode == 2) {
    backends.port_write8(writePort, request.out[kFirstValue]);
    request.set_status(0);
  } else if (mode == 1) {
    backends.port_write8(writePort, request.out[kFirstValue]);
    backends.port_write8(static_cast<u16>(writePort + 1), request.out[kSecondValue]);
    request.set_status(0);
  } else {
    request.set_status(KTR_NOT_SUPPORTED);
  }
  request.out[kReadValue] = backends.port_read8(readPort);
  return TRUE;
}

}  // namespace ktr
