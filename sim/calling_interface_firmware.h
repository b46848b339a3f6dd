// The system firmware's calling-interface SMI handler behind the simulated
// base driver: it answers the SMIs raised through "smi_request" and the
// device node's calling-interface requests (functions 47 and 57).
//
//   ktr::sim::BaseDriver driver(machine);
//   ktr::sim::CallingInterfaceFirmware firmware(driver);
//   firmware.handle(0x11, 2, [](auto& call) {
//     std::vector<uint8_t> bytes(16);
//     call.read(call.arg[0], bytes.data(), bytes.size());  // a buffer argument
//     call.res[0] = 0;
//   });
//
// The firmware finds the SMI buffer at the driver's physical address: 53
// bytes of header (signature 0x534D4931, 0, "1ISB" 0x42534931, SMI port,
// code, the 36-byte command) and the argument data from byte 53. Handlers
// reach argument buffers by the physical addresses in the registers, as the
// firmware would; an access outside the SMI buffer is refused and recorded.
// A command no handler takes gets 0xFFFFFFFF in result register 1. A buffer
// whose header is not well formed is recorded and left as it was.
//
// The device node requests are read as the library lays them out: port at
// 20, code at 22, 0x42534931 at 24, the command's length 36 at 28, the
// command at 32, and for function 57 the argument data from byte 69, which
// the driver places at byte 53 of its SMI buffer (made before with function
// 44, and large enough for them). Other node functions go to the handler set
// with on_other_node_request.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/base_driver.h"

namespace ktr::sim {

class CallingInterfaceFirmware {
 public:
  static constexpr uint32_t kSignature = 0x534D4931;
  static constexpr uint32_t kMark = 0x42534931;
  static constexpr size_t kHeaderSize = 53;
  static constexpr size_t kCommandOffset = 16;
  static constexpr uint32_t kUnknownCommand = 0xFFFFFFFF;

  enum class Via { sysfs, node };

  // One command as the firmware runs it.
  class Call {
   public:
    uint16_t cls = 0;
    uint16_t select = 0;
    uint32_t arg[4] = {};
    uint32_t res[4] = {};
    uint16_t port = 0;
    uint8_t code = 0;
    Via via = Via::sysfs;

    // Physical memory inside the SMI buffer: false (and a recorded fault)
    // for any byte outside it.
    bool read(uint32_t address, void* out, size_t length) const;
    bool write(uint32_t address, const void* bytes, size_t length);

   private:
    friend class CallingInterfaceFirmware;
    std::vector<uint8_t>* buffer_ = nullptr;
    uint32_t base_ = 0;
    std::vector<std::string>* faults_ = nullptr;
  };
  using Handler = std::function<void(Call& call)>;

  // What reached the firmware.
  struct Smi {
    Via via;
    uint32_t function;            // node function, 0 through sysfs
    std::vector<uint8_t> bytes;   // the SMI buffer, or the whole node request, as sent
    std::vector<uint8_t> buffer;  // the SMI buffer the firmware ran on
    bool well_formed;
  };

  explicit CallingInterfaceFirmware(BaseDriver& driver);

  void handle(uint16_t cls, uint16_t select, Handler handler);
  void on_other_node_request(BaseDriver::NodeHandler handler);

  std::vector<Smi> smis() const;
  // Accesses outside the SMI buffer and malformed buffers.
  std::vector<std::string> faults() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ktr::sim
