// The systems-management base driver as the simulated machine offers it: its
// sysfs files under "/sys/devices/platform/revuvo/" around one SMI data
// buffer, and its older device node "/dev/RyvUMBASDev" driven with ioctl
// 0x5501.
//
//   ktr::sim::BaseDriver driver(machine);          // sysfs files and the node
//   driver.on_smi_request([](std::vector<uint8_t>& buffer) { ... });
//   ... library code writes "smi_data", then "1" to "smi_request" ...
//   driver.smi_requests();                         // how many SMIs were raised
//
// The SMI data buffer starts empty: "smi_data_buf_size" reads "0" until a
// size is written ("%u\n"); writing a size up to the driver's maximum
// resizes the buffer (clearing it), and "smi_data" then transfers within that
// size. "smi_data_buf_phys_addr" reads the buffer's physical address as "%x".
// Writing "1" to "smi_request" runs the SMI handler on the buffer (a later
// model adds the calling-interface handler) and returns when it has run.
//
// The device node takes requests that begin with the common 20-byte header
// (status at 8, preset to -1 by the caller; function at 12; parameter length
// at 16). Function 44 makes the SMI buffer with the size given as a u32 at
// 24 and answers its physical address as a u32 at 20; the other functions
// (47 and 57 calling-interface commands, 48 APM reply, 49 APM command) go to
// a handler a test installs. A handled request gets status 0 and ioctl
// result 0; an unknown function fails with EINVAL, status left as it was.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ktr::sim {

class SimHost;

class BaseDriver {
 public:
  static constexpr const char* kSysfsFolder = "/sys/devices/platform/revuvo";
  static constexpr const char* kSmiData = "/sys/devices/platform/revuvo/smi_data";
  static constexpr const char* kBufferSize = "/sys/devices/platform/revuvo/smi_data_buf_size";
  static constexpr const char* kBufferAddress = "/sys/devices/platform/revuvo/smi_data_buf_phys_addr";
  static constexpr const char* kSmiRequest = "/sys/devices/platform/revuvo/smi_request";
  static constexpr const char* kDeviceNode = "/dev/RyvUMBASDev";
  static constexpr unsigned long kNodeRequest = 0x5501;

  // Node request header fields.
  static constexpr size_t kNodeStatus = 8;
  static constexpr size_t kNodeFunction = 12;
  static constexpr size_t kNodeLength = 16;
  static constexpr size_t kNodeHeaderSize = 20;
  static constexpr uint32_t kMakeBufferFunction = 44;
  static constexpr size_t kMakeBufferAddress = 20;
  static constexpr size_t kMakeBufferWantedSize = 24;

  // What the node's handler sees: the function and the whole request, whose
  // header it may read; returns true when it carried the request out.
  using NodeHandler = std::function<bool(uint32_t function, uint8_t* request)>;
  using SmiHandler = std::function<void(std::vector<uint8_t>& buffer)>;

  struct Options {
    bool sysfs = true;        // the sysfs files
    bool device_node = true;  // the older device node
    uint32_t physical_address = 0x7F000000;
    uint32_t max_buffer_size = 0x10000;
  };

  explicit BaseDriver(SimHost& machine) : BaseDriver(machine, Options{}) {}
  BaseDriver(SimHost& machine, Options options);

  void on_smi_request(SmiHandler handler);
  void on_node_request(NodeHandler handler);

  // The SMI data buffer as the driver holds it.
  std::vector<uint8_t> buffer() const;
  void set_buffer(std::vector<uint8_t> bytes);
  uint32_t physical_address() const { return options_.physical_address; }
  // SMIs raised through "smi_request".
  int smi_requests() const;
  // Functions of the node's requests, in order.
  std::vector<uint32_t> node_functions() const;

  // What the driver object shares with the files it installed.
  struct State;

 private:
  Options options_;
  std::shared_ptr<State> state_;
};

}  // namespace ktr::sim
