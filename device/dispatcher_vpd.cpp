// The vital product data request: the function named in the request, its
// VPD read into the reply data, and the request's limit field updated with
// the VPD's length.
#include "device/dispatcher_backends.h"
#include "device/dispatcher_requests.h"

namespace ktr {
namespace {

// Request fields.
constexpr u32 kBus = 20;
constexpr u32 kDevice = 21;
constexpr u32 kFunction = 22;
constexpr u32 kLimit = 24;

}  // namespace

s32 serve_vpd_read(GeneralRequest& request) {
  const DispatcherBackends& backends = dispatcher_backends();
  if (backends.pci_vpd_read == nullptr) return unsupported(request);
  u32 limit = request.parameter(kLimit);
  u32 length = 0;
  s32 status = backends.pci_vpd_read(request.out[kBus], request.out[kDevice], request.out[kFunction],
                                     request.reply(), request.room(), &limit, &length);
  request.set_status(status);
  if (status == 0) {
    request::store32(request.out, kLimit, limit);
    request.returned += length;
  }
  return TRUE;
}

}  // namespace ktr
