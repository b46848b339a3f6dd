// The device-name file reader on any file content. The input's first bytes
// are the four IDs looked up and the two buffers' capacities; the rest is the
// file. The names returned must fit their buffers and come from the file.
#include <ktrbas/support/utilities.h>

#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"

using namespace ktr::fuzz;

namespace {

std::string path;

void check_name(const char* buffer, u32 capacity, u32 length, const std::string& content, const char* what) {
  if (capacity == 0) {
    check(length == 0, what);
    return;
  }
  check(length < capacity && buffer[length] == '\0' && std::strlen(buffer) == length, what);
  check(content.find(std::string_view(buffer, length)) != std::string::npos, "a name comes from the file", buffer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  path = scratch_file("pci.ids");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  u16 vendor = in.u16le(), device = in.u16le(), subVendor = in.u16le(), subsystem = in.u16le();
  u32 vendorRoom = in.byte(), deviceRoom = in.byte();
  std::string content = in.rest();
  if (!put_file(path, content)) return 0;

  char* vendorName = static_cast<char*>(std::malloc(vendorRoom ? vendorRoom : 1));
  char* deviceName = static_cast<char*>(std::malloc(deviceRoom ? deviceRoom : 1));
  u32 vendorSize = vendorRoom, deviceSize = deviceRoom;
  s32 status = SuptMISCReadPCIDevFile(vendor, device, subVendor, subsystem, path.c_str(), vendorName, &vendorSize,
                                      deviceName, &deviceSize);
  check(status == 0 || status == 7, "the names are found or reported missing");
  check_name(vendorName, vendorRoom, vendorSize, content, "the vendor's name fits its buffer");
  check_name(deviceName, deviceRoom, deviceSize, content, "the device's name fits its buffer");
  std::free(vendorName);
  std::free(deviceName);
  return 0;
}
