// A typical two-socket rack server of the maker, as the simulated machine
// offers it: an SMBIOS 2.7 table (BIOS, system, baseboard, chassis, two
// processors, memory and where it is mapped, slots, OEM strings, the
// maker's CMOS tokens and update structure), "$PIR", an MP table with four
// processors, the model text and two-byte system ID in the BIOS area, CMOS
// banks holding the service and asset tags, a few PCI functions with vital
// product data, the base driver
// and the firmware-update driver. The suite's registration files, its INI
// folder and its log folder are real files under a root folder.
//
//   ktr::sim::SimHost machine;
//   ktr::sim::RackServerProfile server(machine, "/tmp/rack");  // root must exist
//   ktr::sim::InstalledHost installed(machine);
//   ... module attach, library calls ...
//   server.save_state();   // CMOS and the staged image kept for the next run
//
// A root that already holds a saved state (from save_state) starts the
// machine with that CMOS and that image in the update driver, so a staged
// image or a changed tag survives from one run to the next.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/base_driver.h"
#include "sim/cmos_bank.h"
#include "sim/pci_bus.h"
#include "sim/sim_host.h"
#include "sim/update_driver.h"

namespace ktr::sim {

class RackServerProfile {
 public:
  // What the profile's firmware reports.
  static constexpr const char* kMaker = "Quon";
  static constexpr const char* kProduct = "Solberic X224";
  static constexpr const char* kBiosVersion = "2.9.1";
  static constexpr const char* kServiceTag = "7KX3M42";
  static constexpr const char* kAssetTag = "RACK-A17-U22";
  static constexpr uint16_t kTwoByteSystemId = 0x0A5B;
  static constexpr uint8_t kProcessors = 4;

  // CMOS places of the tags: the upper bank, the tags' first offsets and
  // their stored lengths (the service tag's last byte is its checksum).
  static constexpr uint16_t kTagIndexPort = 0x72;
  static constexpr uint8_t kServiceTagOffset = 0x40;
  static constexpr uint8_t kServiceTagLength = 8;
  static constexpr uint8_t kAssetTagOffset = 0x50;
  static constexpr uint8_t kAssetTagLength = 16;

  // The models the profile can be: the current one, whose tags lie at their
  // CMOS token places, and an older one (system ID 0x6C) that keeps them at
  // fixed places of the maker's CMOS bank, the service tag compressed.
  // A third model reports texts that carry terminal escape sequences in its
  // firmware strings and a device's vital product data, as a tampered or
  // faulty firmware could: for the tools' tests.
  enum class Model { current, legacy_tags, hostile_strings };
  static constexpr const char* kHostileBiosVersion = "2.9.1\x1b]0;owned\x07";
  static constexpr const char* kHostileProduct = "Solberic\x1b[2J\x1b[HX224";
  static constexpr const char* kHostileSerial = "QSN\x1b[8m0091\x9b";
  static constexpr uint8_t kLegacySystemId = 0x6C;

  // Where the firmware leaves its tables: the legacy BIOS area with a 2.x
  // entry point (as the other shapes' 2.7 table); the BIOS area with only a
  // 64-bit entry point; UEFI firmware with the 64-bit entry point in high
  // memory, named by the EFI system table's "SMBIOS3" line only; a kernel in
  // lockdown, which refuses /dev/mem, /dev/port and iopl and offers only its
  // DMI export of the same table; the same kernel too old (before Linux
  // 4.2) to have the export, where no table can be found.
  enum class Firmware { legacy_bios, smbios3_window, uefi, lockdown, lockdown_without_export };
  static constexpr uint32_t kUefiEntryPoint = 0x7B6F0000;
  static constexpr uint32_t kUefiTable = 0x7B6E0000;

  RackServerProfile(SimHost& machine, const std::string& root, Model model = Model::current,
                    Firmware firmware = Firmware::legacy_bios);
  RackServerProfile(const RackServerProfile&) = delete;
  RackServerProfile& operator=(const RackServerProfile&) = delete;

  // Writes the CMOS banks and the update driver's image under the root.
  bool save_state() const;

  // The real folders of the suite's files.
  const std::string& root() const { return root_; }
  std::string ini_file() const;  // the hardware layer's "ktrast32.ini"
  std::string log_folder() const;

  // A BIOS image file as the maker ships it: a header naming the version,
  // then the body; the body is the same for the same version.
  static std::vector<uint8_t> bios_image(const std::string& version, size_t body_size = 256 * 1024);

 private:
  void install_registration();
  void install_firmware();
  void install_cmos();
  void install_legacy_tags();
  void install_pci();
  void load_state();

  SimHost& machine_;
  std::string root_;
  Model model_;
  Firmware firmware_;
  std::shared_ptr<CmosBank> rtc_;
  std::shared_ptr<CmosBank> tags_;
  std::shared_ptr<CmosBank> maker_;
  std::unique_ptr<BaseDriver> base_driver_;
  std::unique_ptr<UpdateDriver> update_driver_;
  std::unique_ptr<PciBus> pci_;
};

}  // namespace ktr::sim
