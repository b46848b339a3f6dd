/*
 * Sets up a simulated rack server inside a SimHost: configuration files under a root folder,
 * firmware tables in memory, CMOS banks, PCI functions and two drivers. The constructor runs the
 * install steps in order, then load_state lays CMOS bytes and an update image saved earlier over
 * the defaults. save_state writes the same files, so a later profile on the same root carries on
 * from them. The helpers before the class build the firmware structures byte by byte; small
 * numbers in them often refer, counting from 1, to the strings passed alongside, so strings and
 * numbers must change together.
 */
#include "sim/rack_server_profile.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "sim/firmware_image.h"
#include "sim/post_code_port.h"

namespace ktr::sim {
namespace {

// Where the profile's firmware lies in the BIOS area.
constexpr uint32_t kMpPointer = 0xF0200;
constexpr uint32_t kPirTable = 0xF0300;
constexpr uint32_t kMpConfigTable = 0xF0400;
constexpr uint32_t kModelText = 0xF8000;

// The maker's PCI vendor ID.
constexpr uint16_t kPciVendor = 0x1F3C;

// CMOS tokens of the maker's token structure.
constexpr uint16_t kAssetTagToken = 0xC000;
constexpr uint16_t kServiceTagToken = 0xC003;
constexpr uint16_t kUpdatePendingToken = 0x5C;
constexpr uint16_t kUpdateCancelledToken = 0x5D;
// The range the firmware's CMOS checksum covers in the tag bank, and where
// the checksum word lies (high byte first).
constexpr uint8_t kChecksumFirst = 0x10;
constexpr uint8_t kChecksumLast = 0x6F;
// Directly after the last covered byte, so the checksum word at 0x70 and 0x71 is not part of its
// own sum.
constexpr uint8_t kChecksumAt = 0x70;

Bytes u16le(uint16_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }
Bytes u32le(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}
// Takes the left side by value and appends to it, so a chain of + lays out a structure's fields in
// the order written.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Only string 2 follows the argument. The release bytes 2 and 9 near the end are fixed, and a new
// version text does not change them.
SmbiosStructure bios(const char* version) {
  // Vendor, version, segment, release date, ROM size, characteristics,
  // extension bytes, BIOS and controller releases.
  Bytes formatted = Bytes{1, 2} + u16le(0xF000) + Bytes{3, 0xFF} + Bytes{0x80, 0x98, 0x8B, 0x3F, 0, 0, 0, 0} +
                    Bytes{0x03, 0x0D, 2, 9, 0xFF, 0xFF};
  return structure(0, 0x0000, formatted, {"Quon", version, "11/20/2026"});
}

SmbiosStructure system(const char* product) {
  Bytes uuid = {0x51, 0x55, 0x4F, 0x4E, 0x00, 0x4B, 0x58, 0x10, 0x80, 0x33, 0xB7, 0xC0, 0x4F, 0x4D, 0x34, 0x32};
  // Numbers 1 to 4 name the first four strings. After the UUID the first 6 is the wake-up type,
  // not a string; the 5 and the last 6 name the SKU and family strings.
  Bytes formatted = Bytes{1, 2, 3, 4} + uuid + Bytes{6, 5, 6};
  return structure(1, 0x0100, formatted,
                   {RackServerProfile::kMaker, product, "Not Specified",
                    RackServerProfile::kServiceTag, "SKU=0A5B;ModelName=Solberic X224", "Solberic"});
}

SmbiosStructure baseboard() {
  // A hosting, replaceable motherboard in the chassis, holding the two
  // processor sockets.
  Bytes formatted = Bytes{1, 2, 3, 4, 0, 0x09, 0} + u16le(0x0300) + Bytes{0x0A, 2} + u16le(0x0400) + u16le(0x0401);
  return structure(2, 0x0200, formatted, {"Quon", "QB21J3", "A05", ".7KX3M42.QSN00912000C1A."});
}

SmbiosStructure chassis() {
  // Rack mount chassis, safe states, 2U, two power cords; it holds one
  // motherboard and up to four memory devices.
  Bytes formatted = Bytes{1, 0x17, 0, 2, 3, 3, 3, 3, 3} + u32le(0) + Bytes{2, 2, 2, 3} + Bytes{0x0A, 1, 1} +
                    Bytes{0x80 | 17, 0, 4} + Bytes{0};
  // In the bytes above, the first 3 after the serial number's 2 is the asset tag string; the four
  // after it are states. The contained elements take 3 bytes each, and bit 7 in 0x80 | 17 marks 17
  // as a structure type rather than a board type.
  return structure(3, 0x0300, formatted, {"Quon", RackServerProfile::kServiceTag, RackServerProfile::kAssetTag});
}

SmbiosStructure processor(uint16_t handle, const std::string& socket, bool populated) {
  // An empty socket keeps its maximum speed but reports a current speed of 0 and status 0; 0x41
  // means populated and enabled. In the voltage byte 0x8C, bit 7 says that the rest is tenths of a
  // volt: 12, so 1.2 V. The three 0xFFFF words say that no cache structures are given.
  Bytes formatted = Bytes{1, 3, 0xB3, 2} + Bytes{0x54, 0x06, 0x05, 0x00, 0xFF, 0xFB, 0xEB, 0xBF} +
                    Bytes{3, 0x8C} + u16le(100) + u16le(4000) + u16le(populated ? 2100 : 0) +
                    Bytes{static_cast<uint8_t>(populated ? 0x41 : 0x00), 0x3F} + u16le(0xFFFF) + u16le(0xFFFF) +
                    u16le(0xFFFF) + Bytes{0, 0, 0, 16, 16, 32} + u16le(0x00FC) + u16le(0x00B3);
  return structure(4, handle, formatted, {socket, "Quon Silicon", "QS-2140 16-Core Processor @ 2.10GHz"});
}

SmbiosStructure memory_array() {
  // The capacity is in kB, so 0x20000000 is 512 GB: what the array could take, not what is fitted.
  // The final 4 must match the number of memory devices, which point back here by handle 0x1000.
  Bytes formatted = Bytes{3, 3, 6} + u32le(0x20000000) + u16le(0xFFFE) + u16le(4);
  return structure(16, 0x1000, formatted);
}

SmbiosStructure memory_device(uint16_t handle, const std::string& locator, const std::string& serial) {
  // Width 72 against 64 data bits leaves 8 for error correction. The size is in MB, so four
  // devices of 16384 make the 64 GB that the two mapped ranges cover. In the group 3, 4, 5, 6, 2
  // the last number is the rank count, not a string.
  Bytes formatted = u16le(0x1000) + u16le(0xFFFE) + u16le(72) + u16le(64) + u16le(16384) + Bytes{0x09, 0, 1, 2, 0x1A} +
                    u16le(0x0080) + u16le(2666) + Bytes{3, 4, 5, 6, 2} + u32le(0) + u16le(2666);
  return structure(17, handle, formatted, {locator, "Not Specified", "Quon Memory", serial, "01173431",
                                           "QM-16G-2666R"});
}

// Where the array's 64 GB lie: 2 GB below 4 GB (given in kB), the rest
// from 4 GB up (given in bytes, the kB fields then all ones).
SmbiosStructure mapped_low() {
  // The end address is inclusive: 0x1FFFFF is the last kB below 2 GB. The 16 zero bytes are the
  // extended addresses, which count only when the kB fields are all ones.
  return structure(19, 0x1300, u32le(0) + u32le(0x1FFFFF) + u16le(0x1000) + Bytes{4} + Bytes(16, 0));
}

SmbiosStructure mapped_high() {
  // The last byte is inclusive too, one below 66 GB. These 62 GB and the 2 GB of mapped_low add up
  // to 64.
  const uint64_t first = 0x100000000ull, last = 0x107FFFFFFFull;
  return structure(19, 0x1301,
                   u32le(0xFFFFFFFF) + u32le(0xFFFFFFFF) + u16le(0x1000) + Bytes{4} +
                       u32le(static_cast<uint32_t>(first)) + u32le(static_cast<uint32_t>(first >> 32)) +
                       u32le(static_cast<uint32_t>(last)) + u32le(static_cast<uint32_t>(last >> 32)));
}

SmbiosStructure slot(uint16_t handle, const std::string& name, uint8_t bus, bool in_use) {
  // Usage 4 is in use, 3 is available. The slot's ID is the low byte of its handle, so 0x0901 is
  // slot 1. Its bus, 0x02, is where install_pci puts the RAID controller.
  Bytes formatted = Bytes{1, 0xB6, 0x0D, static_cast<uint8_t>(in_use ? 4 : 3), 4} +
                    u16le(static_cast<uint16_t>(handle & 0xFF)) + Bytes{0x04, 0x01} + u16le(0) + Bytes{bus, 0};
  return structure(9, handle, formatted, {name});
}

SmbiosStructure oem_strings() {
  // The 3 is the number of strings and must change with the list.
  return structure(11, 0x0B00, Bytes{3}, {"Quon System Solberic", "5[0000]", "14[1]"});
}

// Bit 0 of the base address is a flag for I/O space, not part of the address: 0xCA3 stands for
// port 0xCA2.
SmbiosStructure ipmi() { return structure(38, 0x2600, Bytes{1, 0x20, 0x20, 0xFF} + u32le(0xCA3) + u32le(0) + Bytes{0, 0}); }

SmbiosStructure boot_status() { return structure(32, 0x2000, Bytes{0, 0, 0, 0, 0, 0, 0}); }

TokenStructure tokens() {
  TokenStructure t;
  t.index_port = RackServerProfile::kTagIndexPort;
  t.data_port = RackServerProfile::kTagIndexPort + 1;
  t.checksum_type = 0;
  t.checksum_first = kChecksumFirst;
  t.checksum_last = kChecksumLast;
  t.checksum_index = kChecksumAt;
  // For the bit tokens the last two numbers are the mask of bits to keep and the bits to set. The
  // update tokens share byte 0x30 but use separate bits; the boot tokens both own the low two bits
  // of 0x31, so setting one replaces the other. The string tokens have mask 0 and the length less
  // one. Bytes 0x30 and 0x31 lie in the checksum range, so a token change alters the checksum.
  t.tokens = {
      {kUpdatePendingToken, 0x30, 0xFE, 0x01},
      {kUpdateCancelledToken, 0x30, 0xFD, 0x02},
      {0x0028, 0x31, 0xFC, 0x01},  // boot sequence: hard disk first
      {0x0029, 0x31, 0xFC, 0x02},  // boot sequence: network first
      {kServiceTagToken, RackServerProfile::kServiceTagOffset, 0, RackServerProfile::kServiceTagLength - 1},
      {kAssetTagToken, RackServerProfile::kAssetTagOffset, 0, RackServerProfile::kAssetTagLength - 1},
  };
  t.handle = 0xD400;
  return t;
}

// The maker's update structure: byte 15 bit 0 would announce packet updates;
// this model takes its image whole.
SmbiosStructure update_structure() {
  // These 12 bytes follow the four-byte structure header, so formatted[0] is byte 4 and byte 15 is
  // formatted[11], left at 0.
  Bytes formatted(12, 0);
  formatted[0] = 0x01;
  return structure(222, 0xDE00, formatted);
}

MpConfigTable mp_table() {
  MpConfigTable mp;
  for (uint8_t i = 0; i < RackServerProfile::kProcessors; ++i) {
    MpProcessor cpu;
    // The IDs step by two, 0, 2 and so on, and just the first processor is the boot processor.
    cpu.apic_id = static_cast<uint8_t>(i * 2);
    cpu.boot = i == 0;
    mp.processors.push_back(cpu);
  }
  mp.buses = 2;
  return mp;
}

// Vital product data: the identifier string, then the read-only fields with
// the checksum keyword closing them, then the end tag.
Bytes vpd(const std::string& identifier, const std::vector<std::pair<std::string, std::string>>& fields) {
  Bytes bytes = Bytes{0x82} + u16le(static_cast<uint16_t>(identifier.size()));
  bytes.insert(bytes.end(), identifier.begin(), identifier.end());
  Bytes readOnly;
  for (const auto& [keyword, value] : fields) {
    readOnly.insert(readOnly.end(), keyword.begin(), keyword.end());
    // The length has one byte, so a value may have at most 255 characters. Each keyword must be
    // exactly two characters, as it has no length of its own.
    readOnly.push_back(static_cast<uint8_t>(value.size()));
    readOnly.insert(readOnly.end(), value.begin(), value.end());
  }
  // RV goes in before the length of the read-only part is taken, as that length includes it. Its
  // data byte must be 0 for now because the sum below runs over it.
  readOnly = readOnly + Bytes{'R', 'V', 1, 0};
  bytes = bytes + Bytes{0x90} + u16le(static_cast<uint16_t>(readOnly.size())) + readOnly;
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  // Makes all bytes from the first tag to this one add up to 0 modulo 256: a sum of 0x3C stores
  // 0xC4, and a sum of 0 stores 0. The end tag is added afterwards, both to stay out of the sum
  // and because back() must be the checksum byte here.
  bytes.back() = static_cast<uint8_t>(0x100 - sum);
  return bytes + Bytes{0x78};
}

std::string cmos_state_path(const std::string& root, uint16_t port) {
  static const char kDigits[] = "0123456789abcdef";
  // Uses the low byte of the port alone, so 0x70 gives cmos-70.bin. Banks whose ports differ only
  // in the high byte would share a file.
  const char hex[] = {kDigits[(port >> 4) & 0xF], kDigits[port & 0xF], '\0'};
  return root + "/state/cmos-" + hex + ".bin";
}

std::string image_state_path(const std::string& root) { return root + "/state/update-image.bin"; }

// False leaves *bytes as it was. A file that exists but is empty counts as read and gives an empty
// vector.
bool read_file(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Creates one level only, so parents must be made first. The result is ignored, since the folder
// already exists when a root is used again.
void make_folder(const std::string& path) { ::mkdir(path.c_str(), 0755); }

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
}

}  // namespace

RackServerProfile::RackServerProfile(SimHost& machine, const std::string& root, Model model, Firmware firmware)
    : machine_(machine), root_(root), model_(model), firmware_(firmware) {
  machine_.files().set_root(root_);
  install_registration();
  install_firmware();
  install_cmos();
  install_pci();
  base_driver_ = std::make_unique<BaseDriver>(machine_);
  update_driver_ = std::make_unique<UpdateDriver>(machine_, UpdateDriver::Options{});
  // The image the flash holds until one is staged.
  update_driver_->set_loaded_image(bios_image(kBiosVersion));
  // Has to come last: it needs the three banks and the update driver, and what it loads must
  // replace the defaults set above.
  load_state();
}

std::string RackServerProfile::ini_file() const { return root_ + "/opt/ktrbas/ini/ktrast32.ini"; }
std::string RackServerProfile::log_folder() const { return root_ + "/var/log/ktrbas/log"; }

void RackServerProfile::install_registration() {
  // Parents stand before their children, as make_folder needs.
  for (const char* folder : {"/etc", "/etc/ktrbas", "/var", "/var/lib", "/var/lib/ktrbas", "/var/lib/ktrbas/.ipc",
                             "/var/log", "/var/log/ktrbas", "/var/log/ktrbas/log", "/opt", "/opt/ktrbas",
                             "/opt/ktrbas/ini", "/state"}) {
    make_folder(root_ + folder);
  }
  // This path is written without the root, whereas the paths inside zureg.cfg carry it. Both files
  // are rewritten at each construction, so they follow the root given.
  write_text(root_ + "/etc/zureg.ini", "path=/etc/ktrbas/zureg.cfg\n");
  write_text(root_ + "/etc/ktrbas/zureg.cfg", "rovazaz.vardatapath=" + root_ + "/var/lib/ktrbas\n" +
                                                 "Instrumentation.installpath=" + root_ + "/opt/ktrbas\n" +
                                                 "Instrumentation.logpath=" + root_ + "/var/log/ktrbas\n" +
                                                 "ferx.inipath=" + root_ + "/opt/ktrbas\n");
  struct stat st;
  // Written only when it is not there, so settings changed during an earlier run on the same root
  // are kept.
  if (::stat(ini_file().c_str(), &st) != 0) {
    write_text(ini_file(), "[Settings]\nPollInterval=60\nLogLevel=2\n\n[Watchdog]\nEnabled=true\nTimeout=480\n");
  }
}

void RackServerProfile::install_firmware() {
  FirmwareImage firmware(machine_);
  SmbiosTable table;
  const bool hostile = model_ == Model::hostile_strings;
  // The handles given here are the ones other structures refer to, such as 0x0400 in baseboard();
  // change them in both places.
  table.add(bios(hostile ? kHostileBiosVersion : kBiosVersion))
      .add(system(hostile ? kHostileProduct : kProduct))
      .add(baseboard())
      .add(chassis())
      .add(processor(0x0400, "CPU1", true))
      .add(processor(0x0401, "CPU2", true))
      .add(memory_array())
      .add(memory_device(0x1100, "A1", "1A2B3C4D"))
      .add(memory_device(0x1101, "A2", "1A2B3C4E"))
      .add(memory_device(0x1102, "B1", "1A2B3C4F"))
      .add(memory_device(0x1103, "B2", "1A2B3C50"))
      .add(mapped_low())
      .add(mapped_high())
      .add(slot(0x0901, "PCIe Slot 1", 0x02, true))
      .add(slot(0x0902, "PCIe Slot 2", 0x04, false))
      .add(slot(0x0903, "PCIe Slot 3", 0x05, false))
      .add(oem_strings())
      .add(boot_status())
      .add(ipmi())
      .add(tokens().structure())
      .add(update_structure())
      .end_of_table();
  // Each way of starting the machine offers the same table by a different route. The steps after
  // the switch, for the interrupt routing and multiprocessor tables and the system ID, are the
  // same for all routes.
  switch (firmware_) {
    case Firmware::legacy_bios: {
      EntryPoint2 entry = EntryPoint2::for_table(table, kDefaultTable);
      // The version is held twice, as 2 and 7 and as the binary-coded 0x27, and the two must
      // agree.
      entry.major = 2;
      entry.minor = 7;
      entry.bcd_revision = 0x27;
      firmware.smbios(entry, table, kDefaultEntryPoint);
      break;
    }
    case Firmware::smbios3_window: firmware.smbios3(table, kDefaultEntryPoint, kDefaultTable); break;
    case Firmware::uefi:
      // The system table text below is a literal, not built from kUefiEntryPoint, so moving the
      // entry point means editing the text here and in the lockdown case.
      firmware.smbios3(table, kUefiEntryPoint, kUefiTable);
      firmware.efi_systab("ACPI20=0x7b7fe014\nACPI=0x7b7fe000\nSMBIOS3=0x7b6f0000\n");
      break;
    case Firmware::lockdown:
    case Firmware::lockdown_without_export:
      // Neither lockdown variant places the table in memory. The first hands it out through the
      // kernel's export; the second installs no SMBIOS table at all, which leaves only the system
      // table's mention of one.
      if (firmware_ == Firmware::lockdown) {
        firmware.dmi_export(EntryPoint3::for_table(table, kUefiTable).bytes(), table.bytes());
      }
      firmware.efi_systab("ACPI20=0x7b7fe014\nACPI=0x7b7fe000\nSMBIOS3=0x7b6f0000\n");
      firmware.lock_down();
      break;
  }
  PirTable pir;
  pir.slots = 4;
  firmware.pir(pir, kPirTable);
  firmware.mp(mp_table(), kMpConfigTable, MpFloatingPointer{}, kMpPointer);
  firmware.text(kModelText, "Quon System Solberic");
  if (model_ == Model::legacy_tags) {
    firmware.system_id_byte(kLegacySystemId);
  } else {
    // Here the one-byte ID is 0xFE and the model's real ID goes in the two-byte area; the legacy
    // model has the single byte alone.
    firmware.system_id_byte(0xFE);
    firmware.bios_id_area(kTwoByteSystemId);
  }
}

void RackServerProfile::install_cmos() {
  rtc_ = CmosBank::install(machine_.ports(), 0x70, {.registers = 128, .rtc = true});
  tags_ = CmosBank::install(machine_.ports(), kTagIndexPort, {.registers = 256});
  maker_ = CmosBank::install(machine_.ports(), 0x78, {.registers = 256});
  PostCodePort::install(machine_.ports());
  // The clock: 14:30:00 on 22 December 2026, binary-coded.
  const uint8_t clock[] = {0x00, 0, 0x30, 0, 0x14, 0, 0x03, 0x22, 0x12, 0x26};
  // The array index is the register number: seconds, minutes and hours at 0, 2 and 4 with their
  // alarms between, then weekday, day, month and year at 6 to 9. Weekday 3 is Tuesday, counted
  // from Sunday as 1.
  for (size_t i = 0; i < sizeof clock; ++i) rtc_->set_byte(static_cast<uint8_t>(i), clock[i]);
  // Sets 24-hour mode and leaves the binary-mode bit clear, so the 0x14 in the hours register
  // reads as 14.
  rtc_->set_byte(0x0B, 0x02);
  // The service tag as plain text and its checksum byte; the asset tag
  // padded with NUL bytes.
  const std::string service = kServiceTag;
  uint8_t sum = 0;
  for (size_t i = 0; i < service.size(); ++i) {
    tags_->set_byte(static_cast<uint8_t>(kServiceTagOffset + i), static_cast<uint8_t>(service[i]));
    sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(service[i]));
  }
  // The field's last byte holds the 8-bit sum of the characters, so the tag itself must fit in
  // kServiceTagLength - 1 bytes.
  tags_->set_byte(kServiceTagOffset + kServiceTagLength - 1, sum);
  const std::string asset = kAssetTag;
  for (size_t i = 0; i < asset.size(); ++i) {
    tags_->set_byte(static_cast<uint8_t>(kAssetTagOffset + i), static_cast<uint8_t>(asset[i]));
  }
  // Summed after the tags are stored, so their bytes in the range are counted. 96 bytes of at most
  // 255 reach 24480, which fits 16 bits. A total of 0x1234 stores 0x12 at 0x70 and 0x34 at 0x71.
  uint16_t total = 0;
  for (unsigned i = kChecksumFirst; i <= kChecksumLast; ++i) {
    total = static_cast<uint16_t>(total + tags_->byte(static_cast<uint8_t>(i)));
  }
  tags_->set_byte(kChecksumAt, static_cast<uint8_t>(total >> 8));
  tags_->set_byte(kChecksumAt + 1, static_cast<uint8_t>(total));
  // The legacy layout goes in a bank of its own, and the plain tags stay in the tag bank as well.
  if (model_ == Model::legacy_tags) install_legacy_tags();
}

void RackServerProfile::install_legacy_tags() {
  // The service tag compressed into six bytes at 1 to 6: the first
  // character with bit 7 set, six 5-bit codes big-endian in the next four
  // bytes, and their 8-bit sum. Codes: digits, then B to Z without vowels.
  const std::string alphabet = "0123456789BCDFGHJKLMNPQRSTVWXYZ";
  const std::string service = kServiceTag;
  uint32_t codes = 0;
  // Each character's place in the alphabet is its code, 0 to 30, so it fits 5 bits: K then 3 gives
  // 17 << 5 | 3, or 547. Six codes fill 30 bits and leave the top two clear. The tag needs at
  // least seven characters, and a vowel among these six has no code: find would return npos and
  // spoil the bits already gathered.
  for (size_t i = 1; i < 7; ++i) codes = codes << 5 | static_cast<uint32_t>(alphabet.find(service[i]));
  const uint8_t stored[5] = {static_cast<uint8_t>(service[0] | 0x80), static_cast<uint8_t>(codes >> 24),
                             static_cast<uint8_t>(codes >> 16), static_cast<uint8_t>(codes >> 8),
                             static_cast<uint8_t>(codes)};
  uint8_t sum = 0;
  for (uint8_t i = 0; i < 5; ++i) {
    maker_->set_byte(static_cast<uint8_t>(1 + i), stored[i]);
    // Sums the stored bytes, not the characters, so bit 7 of the first one counts: a leading 7
    // adds 0xB7.
    sum = static_cast<uint8_t>(sum + stored[i]);
  }
  maker_->set_byte(6, sum);
  // The asset tag as text at 7 to 71, NUL-padded.
  const std::string asset = kAssetTag;
  for (size_t i = 0; i < asset.size(); ++i) maker_->set_byte(static_cast<uint8_t>(7 + i), static_cast<uint8_t>(asset[i]));
}

void RackServerProfile::install_pci() {
  pci_ = std::make_unique<PciBus>(machine_.files());
  pci_->add({0x00, 0x00, 0}, 0xF1A7, 0x3B20, 0x060000);
  pci_->add({0x00, 0x1F, 0}, 0xF1A7, 0x3BC1, 0x060100);
  // The reference stays good while more functions are added, because the bus holds each through a
  // shared_ptr.
  PciFunction& raid = pci_->add({0x02, 0x00, 0}, 0xF5B2, 0x0E5F, 0x010400);
  raid.add_capability(0x01, 8);
  // The serial goes in before vpd() computes the checksum, so the block is well formed with either
  // text.
  const char* raidSerial = model_ == Model::hostile_strings ? kHostileSerial : "QSN00912000C1A";
  raid.add_vpd(vpd("Quon RAID Controller QR-22", {{"PN", "QR22A1"}, {"EC", "A01"}, {"SN", raidSerial},
                                                   {"MN", "1F5A"}}),
               2);
  PciFunction& lom1 = pci_->add({0x03, 0x00, 0}, 0xF2C4, 0x5A2F, 0x020000);
  // Bit 7 of the header type at 0x0E announces further functions. It takes a poke, as ordinary
  // writes leave that byte alone.
  lom1.poke_u8(0x0E, 0x80);  // the first of several functions
  lom1.add_vpd(vpd("Quon 2-Port 1GbE LOM", {{"PN", "QL4871"}, {"EC", "A02"}, {"SN", "QL48710000015A"},
                                            {"V0", "port 1"}}),
               1);
  PciFunction& lom2 = pci_->add({0x03, 0x00, 1}, 0xF2C4, 0x5A2F, 0x020000);
  lom2.add_vpd(vpd("Quon 2-Port 1GbE LOM", {{"PN", "QL4871"}, {"EC", "A02"}, {"SN", "QL48710000015A"},
                                            {"V0", "port 2"}}),
               1);
  pci_->add({0x08, 0x00, 0}, 0xF6C3, 0x0D36, 0x030000);
  // The maker's own management controller, two functions.
  PciFunction& controller = pci_->add({0x0A, 0x00, 0}, kPciVendor, 0x0A21, 0x088000);
  controller.poke_u8(0x0E, 0x80);
  pci_->add({0x0A, 0x00, 1}, kPciVendor, 0x0A2F, 0x0C0700);
}

void RackServerProfile::load_state() {
  std::vector<uint8_t> bytes;
  for (const auto& bank : {rtc_, tags_, maker_}) {
    uint16_t port = bank == rtc_ ? 0x70 : bank == tags_ ? kTagIndexPort : 0x78;
    // With no saved file the bank keeps the values from install_cmos.
    if (!read_file(cmos_state_path(root_, port), &bytes)) continue;
    // Register numbers are 8 bits, so bytes past 256 would wrap round to register 0; they are
    // ignored. A short file replaces just the first registers.
    for (size_t i = 0; i < bytes.size() && i < 256; ++i) bank->set_byte(static_cast<uint8_t>(i), bytes[i]);
  }
  if (read_file(image_state_path(root_), &bytes)) update_driver_->set_loaded_image(bytes);
}

bool RackServerProfile::save_state() const {
  bool saved = true;
  const std::pair<uint16_t, const CmosBank*> banks[] = {{0x70, rtc_.get()}, {kTagIndexPort, tags_.get()},
                                                        {0x78, maker_.get()}};
  for (const auto& [port, bank] : banks) {
    // The clock bank has 128 registers, the other two 256, as set up in install_cmos.
    std::vector<uint8_t> bytes(port == 0x70 ? 128 : 256);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = bank->byte(static_cast<uint8_t>(i));
    // The write stands before && saved so that one failure does not keep the later files from
    // being written.
    saved = write_file(cmos_state_path(root_, port), bytes) && saved;
  }
  auto loads = update_driver_->loads();
  // The last load wins. With no loads, an image file from an earlier run is left in place.
  if (!loads.empty()) saved = write_file(image_state_path(root_), loads.back().raw) && saved;
  return saved;
}

std::vector<uint8_t> RackServerProfile::bios_image(const std::string& version, size_t body_size) {
  // A 64-byte header: signature, header length, version text, body length.
  Bytes image(64, 0);
  put_text(image, 0, "$QBH");
  put_u16(image, 4, 64);
  // The text field runs from 8 to 23. Cutting the version at 15 characters leaves byte 23 zero,
  // which ends the text before the body length at 24.
  put_text(image, 8, version.substr(0, 15));
  put_u32(image, 24, static_cast<uint32_t>(body_size));
  // The body: a generator seeded from the version, so equal versions give
  // equal images.
  uint32_t state = 2166136261u;
  // An FNV-1a hash of the whole version, not the cut one, so versions that share their first 15
  // characters still seed different bodies.
  for (char c : version) state = (state ^ static_cast<uint8_t>(c)) * 16777619u;
  image.reserve(64 + body_size);
  for (size_t i = 0; i < body_size; ++i) {
    state = state * 1103515245u + 12345u;
    // Takes bits 16 to 23, since the low bits of such a generator repeat after short periods. The
    // unsigned arithmetic wraps at 32 bits, so the bytes are the same on every platform.
    image.push_back(static_cast<uint8_t>(state >> 16));
  }
  return image;
}

}  // namespace ktr::sim
