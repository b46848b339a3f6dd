// The simulated machine's I/O port space: 65536 ports, each with optional
// read and write handlers. A port without a read handler floats high (reads
// as all ones); writes to a port without a handler go nowhere. Every access
// that reaches the bus is logged. Safe to use from several threads; handlers
// run without the space's lock held, so a handler may itself touch ports.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include "sim/sim_mutex.h"

namespace ktr::sim {

// How an access reached the port: a processor instruction, or the kernel on
// behalf of a /dev/port read or write.
enum class PortPath { instruction, dev_port };
enum class PortDirection { read, write };

struct PortAccess {
  uint16_t port;
  unsigned width;  // bytes: 1, 2 or 4
  PortDirection direction;
  uint32_t value;  // the value read or written
  PortPath path;
  bool operator==(const PortAccess&) const = default;
};

// A device decoding one or more ports (a CMOS bank behind its index and data
// ports, an APM control port ...).
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint32_t read_port(uint16_t port, unsigned width) = 0;
  virtual void write_port(uint16_t port, unsigned width, uint32_t value) = 0;
};

class PortSpace {
 public:
  using ReadHandler = std::function<uint32_t(uint16_t port, unsigned width)>;
  using WriteHandler = std::function<void(uint16_t port, unsigned width, uint32_t value)>;

  PortSpace() = default;
  PortSpace(const PortSpace&) = delete;
  PortSpace& operator=(const PortSpace&) = delete;

  void on_read(uint16_t port, ReadHandler handler);
  void on_write(uint16_t port, WriteHandler handler);
  // Routes ports first .. first + count - 1 to the device, which the space
  // keeps alive.
  void attach(uint16_t first, unsigned count, const std::shared_ptr<PortDevice>& device);
  // A port that reads as a fixed value.
  void set_value(uint16_t port, uint32_t value);
  // Forgets the port's handlers.
  void detach(uint16_t port);

  uint32_t read(uint16_t port, unsigned width, PortPath path);
  void write(uint16_t port, unsigned width, uint32_t value, PortPath path);

  std::vector<PortAccess> log() const;
  // The accesses to one port, in order.
  std::vector<PortAccess> log_of(uint16_t port) const;
  void clear_log();
  // A busy wait can make millions of accesses; a test may switch logging off.
  void set_logging(bool on);

 private:
  struct Handlers {
    std::shared_ptr<const ReadHandler> read;
    std::shared_ptr<const WriteHandler> write;
  };
  void record(const PortAccess& access);

  mutable Mutex mutex_;
  std::map<uint16_t, Handlers> handlers_;
  std::vector<PortAccess> log_;
  bool logging_ = true;
};

// All ones of an access width: what a port nobody decodes reads as.
uint32_t floating_value(unsigned width);

}  // namespace ktr::sim
