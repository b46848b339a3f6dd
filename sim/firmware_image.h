// A machine's firmware, put where firmware puts it: the SMBIOS entry point
// in the BIOS area and its table in memory, the other tables of the BIOS
// area, the maker's texts, the system ID places and the BIOS
// identification area, the EFI system table file and the firmware device
// files. A test describes its machine in a few lines:
//
//   ktr::testkit::SimMachine sim;
//   ktr::sim::FirmwareImage fw(sim.machine);
//   fw.smbios(ktr::sim::SmbiosTable().add(ktr::sim::system_information("Quon", "R1")).end_of_table());
//   fw.text(0xF8000, "Quon System Solberic");
//   fw.bios_id_area(0x0A5B);
#pragma once

#include <cstdint>
#include <string>

#include "sim/firmware_dev_mem.h"
#include "sim/firmware_smbios.h"
#include "sim/firmware_tables.h"
#include "sim/sim_host.h"

namespace ktr::sim {

// Fixed places of the BIOS area.
inline constexpr uint32_t kBiosWindow = 0xF0000;
inline constexpr uint32_t kBiosIdArea = 0xFE840;
inline constexpr uint32_t kBiosIdSignature = 0xFE076;
inline constexpr uint32_t kBiosIdByte = 0xFE845;
inline constexpr uint32_t kEbdaSegmentPointer = 0x40E;
inline constexpr uint32_t kBaseMemorySize = 0x413;

// Defaults: the entry point in the BIOS window, the table in ordinary memory
// where no signature search looks.
inline constexpr uint32_t kDefaultEntryPoint = 0xF0100;
inline constexpr uint32_t kDefaultTable = 0x90000;

// The firmware device files.
inline constexpr const char* kSmbiosDeviceFile = "/dev/char/mem/smbios";
inline constexpr const char* kPirDeviceFile = "/dev/char/mem/pir";
inline constexpr const char* kRciDeviceFile = "/dev/char/mem/rci";
// The kernel's DMI export.
inline constexpr const char* kDmiEntryPointFile = "/sys/firmware/dmi/tables/smbios_entry_point";
inline constexpr const char* kDmiTableFile = "/sys/firmware/dmi/tables/DMI";

class FirmwareImage {
 public:
  explicit FirmwareImage(SimHost& machine) : machine_(machine) {}

  // A 2.x entry point at entry_point and the table at table_address; the
  // entry point made for the table is returned for tests that compare.
  EntryPoint2 smbios(const SmbiosTable& table, uint32_t entry_point = kDefaultEntryPoint,
                     uint32_t table_address = kDefaultTable);
  // A hand-made entry point with the table at its own address.
  void smbios(const EntryPoint2& entry_point, const SmbiosTable& table, uint32_t entry_point_address);
  // A 3.x entry point at entry_point and the table at table_address.
  EntryPoint3 smbios3(const SmbiosTable& table, uint32_t entry_point = kDefaultEntryPoint,
                      uint64_t table_address = kDefaultTable);

  // Physical memory that does not read (see DevMemWithHoles); the first call
  // puts that "/dev/mem" in place of the plain one.
  DevMemWithHoles& holes();

  // Bytes or a text (a maker text, a model prefix) at a physical address.
  void bytes(uint64_t address, const Bytes& bytes);
  void text(uint64_t address, const std::string& text);

  void pir(const PirTable& table, uint32_t address);
  // The floating pointer at pointer_address, its configuration table at
  // table_address (the pointer's address field is set to it).
  void mp(const MpConfigTable& table, uint32_t table_address, MpFloatingPointer pointer, uint32_t pointer_address);
  // The extended BIOS data area's segment and the base memory size in KiB,
  // where the MP floating pointer may also lie.
  void ebda_segment(uint16_t segment);
  void base_memory_kib(uint16_t kib);
  // The "$RCI" entry at entry_address and its table at table_address.
  void rci(const RciTable& table, uint32_t table_address, RciEntry entry, uint32_t entry_address);

  // "Quon System" at the BIOS ID signature and the system ID byte after it.
  void system_id_byte(uint8_t id);
  // The BIOS identification area with a two-byte system ID and up to four
  // extension bytes; checksums right unless spoiled.
  struct BiosIdArea {
    uint16_t two_byte_id = 0;
    Bytes extension;
    uint8_t marker = 0xFE;
    std::optional<uint8_t> extension_count;
    bool wrong_marker_sum = false;
    bool wrong_id_sum = false;
  };
  void bios_id_area(const BiosIdArea& area);
  void bios_id_area(uint16_t two_byte_id) {
    BiosIdArea area;
    area.two_byte_id = two_byte_id;
    bios_id_area(area);
  }

  // The EFI system table as "/sys/firmware/efi/systab", or "/proc/efi/systab".
  void efi_systab(const std::string& text, bool in_proc = false);
  // The firmware device files with the given contents.
  void smbios_device_file(const Bytes& contents);
  void pir_device_file(const Bytes& contents);
  void rci_device_file(const Bytes& contents);
  // The kernel's DMI export: the entry point as firmware gave it, and the
  // structure table.
  void dmi_export(const Bytes& entry_point, const Bytes& table);

  // A kernel in lockdown: "/dev/mem" and "/dev/port" refuse every open with
  // EPERM, and raising the I/O privilege level is refused too.
  void lock_down();
  // A kernel without "/dev/mem" and "/dev/port" at all.
  void remove_memory_and_port_devices();

 private:
  SimHost& machine_;
  DevMemWithHoles* holes_ = nullptr;
};

// What a VMware ESX host's smbios device file holds: the entry point in 31
// bytes and the structure table from offset 31.
Bytes vmkernel_smbios_file(const Bytes& entry_point, const SmbiosTable& table);

}  // namespace ktr::sim
