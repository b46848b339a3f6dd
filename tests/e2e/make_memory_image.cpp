// Writes the physical memory image of the end-to-end machine: the first MiB
// with a 2.x SMBIOS entry point and its table, a "$PIR" table and an MP
// floating pointer with its configuration table, all laid out by the
// simulated firmware builder. With an export folder, also the kernel's DMI
// export of the same table as a UEFI machine would have it, once with a 2.x
// and once with a 3.x entry point (EXPORT/sm2 and EXPORT/sm3, each holding
// smbios_entry_point and DMI), and an EFI system table naming only the
// 64-bit entry point (EXPORT/systab). STRUCTURES (for the whole-process
// benchmark) fills the table with OEM structures of two strings each up to
// that many structures.
//
//   make_memory_image OUTPUT [--export EXPORT] [--structures STRUCTURES]
//
// The values below are the ones the end-to-end program expects; keep the two
// in step.
#include <sys/stat.h>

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

ktr::sim::SmbiosTable machine_table(unsigned structures = 0) {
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

// Where the UEFI machine's firmware put the table in physical memory; the
// export keeps it in its entry points.
constexpr uint32_t kUefiTable = 0x7B6E0000;

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}

bool write_export(const std::string& folder) {
  ktr::sim::SmbiosTable table = machine_table();
  ktr::sim::EntryPoint2 ep2 = ktr::sim::EntryPoint2::for_table(table, kUefiTable);
  ktr::sim::EntryPoint3 ep3 = ktr::sim::EntryPoint3::for_table(table, kUefiTable);
  std::string systab = "ACPI20=0x7b7fe014\nSMBIOS3=0x7b6f0000\n";
  for (const char* sub : {"/sm2", "/sm3"}) {
    if (::mkdir((folder + sub).c_str(), 0755) != 0) {
      std::perror((folder + sub).c_str());
      return false;
    }
  }
  return write_file(folder + "/sm2/smbios_entry_point", ep2.bytes()) &&
         write_file(folder + "/sm2/DMI", table.bytes()) &&
         write_file(folder + "/sm3/smbios_entry_point", ep3.bytes()) &&
         write_file(folder + "/sm3/DMI", table.bytes()) &&
         write_file(folder + "/systab", std::vector<uint8_t>(systab.begin(), systab.end()));
}

}  // namespace

int main(int argc, char** argv) {
  const char* exportFolder = nullptr;
  unsigned structures = 0;
  bool usage = argc < 2 || argc % 2 != 0;
  for (int i = 2; !usage && i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--export") {
      exportFolder = argv[i + 1];
    } else if (option == "--structures") {
      char* end = nullptr;
      structures = static_cast<unsigned>(std::strtoul(argv[i + 1], &end, 10));
      usage = end == argv[i + 1] || *end != '\0';
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr, "usage: %s OUTPUT [--export EXPORT] [--structures STRUCTURES]\n", argv[0]);
    return 2;
  }
  if (exportFolder != nullptr && !write_export(exportFolder)) return 1;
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

  return write_file(argv[1], machine.memory().bytes(0, kImageSize)) ? 0 : 1;
}
