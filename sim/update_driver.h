// The firmware-update driver as the simulated machine offers it, in any of
// its three generations:
//
//   platform: "/sys/devices/platform/quon_rbu/" image_type, packet_size and
//             data (the image as loaded), with firmware-class loading through
//             "/sys/class/firmware/quon_rbu/" loading and data;
//   sysfs:    "/sys/firmware/rbu/" rbudata, rbudatasize, packetdata and
//             packetdatasize;
//   proc:     "/proc/quon/rbu/" image_type, rbudata and rbudatasize.
//
//   ktr::sim::UpdateDriver driver(machine, {.platform = true});
//   ... library code stages an image ...
//   driver.loads();    // every image the driver took, reassembled
//   driver.writes();   // every write to any of its files, in order
//
// Platform: writing "init" to image_type asks the firmware class for an
// image, which makes "loading" appear (after options.loading_delay failed
// opens); "1" to loading starts a load, the class data file collects the
// bytes, "0" ends it and the driver takes them as a monolithic image or as
// packets of packet_size bytes, by the image type; "loading" goes away
// again. The older files take a size first and then the data (a monolithic
// image is taken when its size has arrived); the packet files take one packet
// per write session from offset 0. Every packet is checked (signature, size,
// fixed fields, sequence, index, count, checksum) and a packet transfer is
// taken when its last packet has arrived. "0" to a size file resets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/update_driver_packets.h"

namespace ktr::sim {

class SimHost;

class UpdateDriver {
 public:
  enum class Generation { platform, sysfs, proc };

  struct Options {
    bool platform = true;
    bool sysfs = true;
    bool proc = true;
    // Opens of "loading" that fail (ENOENT) after each "init" before it shows.
    int loading_delay = 0;
  };

  // One image the driver took.
  struct Load {
    Generation generation;
    bool packetized;
    std::vector<uint8_t> raw;  // the bytes as they arrived
    uint32_t packet_size;      // packetized only
    PacketCheck packets;       // packetized only
  };

  // One write to one of the driver's files.
  struct Write {
    std::string path;
    std::string bytes;
  };

  UpdateDriver(SimHost& machine, Options options);

  std::vector<Load> loads() const;
  std::vector<Write> writes() const;
  // The texts written to one file, in order.
  std::vector<std::string> writes_to(const std::string& path) const;
  // Opens of "loading" attempted so far.
  int loading_opens() const;
  // Puts an image in place for read-back through every generation.
  void set_loaded_image(const std::vector<uint8_t>& bytes);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ktr::sim
