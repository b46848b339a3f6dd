// Writes the physical memory image of the end-to-end machine: the first MiB
// with a 2.x SMBIOS entry point and its table, a "$PIR" table and an MP
// floating pointer with its configuration table, all laid out by the
// simulated firmware builder. Usage: make_memory_image OUTPUT [STRUCTURES]
// STRUCTURES (for the whole-process benchmark) fills the table with OEM
// structures of two strings each up to that many structures.
//
// The values below are the ones the end-to-end program expects; keep the two
// in step.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/firmware_image.h"
#include "sim/sim_host.h"

namespace {

constexpr uint32_t kImageSize = 0x100000;
constexpr uint32_t kPirAddress = 0xF0400;
constexpr uint32_t kMpPointerAddress = 0xF0600;
constexpr uint32_t kMpTableAddress = 0xF1000;

ktr::sim::SmbiosTable machine_table(unsigned structures) {
  // System information with its serial number (the service tag) as string 3.
  ktr::sim::SmbiosStructure system = ktr::sim::system_information("Quon", "Quon System Tarnholme");
  system.formatted[3] = 3;
  system.strings.push_back("7XQ4P2J");
  ktr::sim::SmbiosTable table;
  table.add(ktr::sim::bios_information("Quon", "A07"))
      .add(system)
      .add(ktr::sim::enclosure("Quon", "Rev 2"))
      .add(ktr::sim::structure(0x84, 0x8400, {0x11, 0x22, 0x33, 0x44}, {"e2e"}));
  // The five above with the end of the table.
  for (unsigned n = 5; n < structures; ++n) {
    table.add(ktr::sim::structure(static_cast<uint8_t>(0x90 + n % 16), static_cast<uint16_t>(0x1000 + n),
                                  std::vector<uint8_t>(12, static_cast<uint8_t>(n)),
                                  {"Quon", "Filler " + std::to_string(n)}));
  }
  table.end_of_table();
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT [STRUCTURES]\n", argv[0]);
    return 2;
  }
  const unsigned structures = argc == 3 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 0;
  ktr::sim::SimHost machine;
  ktr::sim::FirmwareImage firmware(machine);
  firmware.smbios(machine_table(structures));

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
