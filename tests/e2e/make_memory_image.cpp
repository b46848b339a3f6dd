// Writes the physical memory image of the end-to-end machine: the first MiB
// with a 2.x SMBIOS entry point and its table, a "$PIR" table and an MP
// floating pointer with its configuration table, all laid out by the
// simulated firmware builder. Usage: make_memory_image OUTPUT
//
// The values below are the ones the end-to-end program expects; keep the two
// in step.
#include <cstdio>
#include <vector>

#include "sim/firmware_image.h"
#include "sim/sim_host.h"

namespace {

constexpr uint32_t kImageSize = 0x100000;
constexpr uint32_t kPirAddress = 0xF0400;
constexpr uint32_t kMpPointerAddress = 0xF0600;
constexpr uint32_t kMpTableAddress = 0xF1000;

ktr::sim::SmbiosTable machine_table() {
  // System information with its serial number (the service tag) as string 3.
  ktr::sim::SmbiosStructure system = ktr::sim::system_information("Quon", "Quon System Tarnholme");
  system.formatted[3] = 3;
  system.strings.push_back("7XQ4P2J");
  ktr::sim::SmbiosTable table;
  table.add(ktr::sim::bios_information("Quon", "A07"))
      .add(system)
      .add(ktr::sim::enclosure("Quon", "Rev 2"))
      .add(ktr::sim::structure(0x84, 0x8400, {0x11, 0x22, 0x33, 0x44}, {"e2e"}))
      .end_of_table();
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  ktr::sim::SimHost machine;
  ktr::sim::FirmwareImage firmware(machine);
  firmware.smbios(machine_table());

  ktr::sim::PirTable pir;
  pir.slots = 3;
  firmware.pir(pir, kPirAddress);

  ktr::sim::MpConfigTable mp;
  mp.processors = {{0, true, true}, {2, true, false}, {4, false, false}};
  mp.buses = 2;
  firmware.mp(mp, kMpTableAddress, ktr::sim::MpFloatingPointer{}, kMpPointerAddress);

  std::vector<uint8_t> image = machine.memory().bytes(0, kImageSize);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
