// Port 0x80, where firmware writes its power-on self-test codes. Nothing
// decodes reads, so they float high; software reads it as a delay of about
// a microsecond. The port counts its reads even with the port log off.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/port_space.h"
#include "sim/sim_mutex.h"

namespace ktr::sim {

class PostCodePort : public PortDevice {
 public:
  static constexpr uint16_t kPort = 0x80;

  static std::shared_ptr<PostCodePort> install(PortSpace& ports);

  unsigned long reads() const { return reads_.load(); }
  std::vector<uint8_t> codes() const;

  uint32_t read_port(uint16_t port, unsigned width) override;
  void write_port(uint16_t port, unsigned width, uint32_t value) override;

 private:
  std::atomic<unsigned long> reads_{0};
  mutable Mutex mutex_;
  std::vector<uint8_t> codes_;
};

}  // namespace ktr::sim
