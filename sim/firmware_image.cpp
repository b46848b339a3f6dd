#include "sim/firmware_image.h"

#include <string_view>

namespace ktr::sim {

namespace {

// A view into bytes, not a copy, so it must not outlive them. The explicit size keeps NUL bytes
// inside the data from ending it.
std::string_view as_text(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

EntryPoint2 FirmwareImage::smbios(const SmbiosTable& table, uint32_t entry_point, uint32_t table_address) {
  EntryPoint2 ep = EntryPoint2::for_table(table, table_address);
  smbios(ep, table, entry_point);
  return ep;
}

// The entry point is written as it stands, without matching it to the table, so a wrong length or
// count in it reaches the reader.
void FirmwareImage::smbios(const EntryPoint2& entry_point, const SmbiosTable& table, uint32_t entry_point_address) {
  machine_.memory().place(entry_point_address, entry_point.bytes());
  machine_.memory().place(entry_point.table_address, table.bytes());
}

EntryPoint3 FirmwareImage::smbios3(const SmbiosTable& table, uint32_t entry_point, uint64_t table_address) {
  EntryPoint3 ep = EntryPoint3::for_table(table, table_address);
  machine_.memory().place(entry_point, ep.bytes());
  machine_.memory().place(table_address, table.bytes());
  return ep;
}

DevMemWithHoles& FirmwareImage::holes() {
  // The file table owns the object and holes_ only points to it, so "/dev/mem" must stay in place
  // while this is used. Descriptors opened before the first call keep the plain file without
  // holes.
  if (holes_ == nullptr) holes_ = &machine_.files().emplace<DevMemWithHoles>("/dev/mem", machine_.memory());
  return *holes_;
}

void FirmwareImage::bytes(uint64_t address, const Bytes& bytes) { machine_.memory().place(address, bytes); }

void FirmwareImage::text(uint64_t address, const std::string& text) { machine_.memory().place(address, text); }

void FirmwareImage::pir(const PirTable& table, uint32_t address) { machine_.memory().place(address, table.bytes()); }

void FirmwareImage::mp(const MpConfigTable& table, uint32_t table_address, MpFloatingPointer pointer,
                       uint32_t pointer_address) {
  // Set on the by-value copy before bytes() runs, so the caller's pointer stays unchanged and the
  // written bytes carry the address.
  pointer.config_address = table_address;
  machine_.memory().place(pointer_address, pointer.bytes());
  // Address 0 means no configuration table: only the floating pointer is written.
  if (table_address != 0) machine_.memory().place(table_address, table.bytes());
}

void FirmwareImage::ebda_segment(uint16_t segment) { machine_.memory().place_u16(kEbdaSegmentPointer, segment); }

void FirmwareImage::base_memory_kib(uint16_t kib) { machine_.memory().place_u16(kBaseMemorySize, kib); }

void FirmwareImage::rci(const RciTable& table, uint32_t table_address, RciEntry entry, uint32_t entry_address) {
  entry.table_address = table_address;
  machine_.memory().place(entry_address, entry.bytes());
  machine_.memory().place(table_address, table.bytes());
}

void FirmwareImage::system_id_byte(uint8_t id) {
  machine_.memory().place(kBiosIdSignature, "Quon System");
  machine_.memory().place_u8(kBiosIdByte, id);
}

// Builds 16 bytes with two separate checksums, one over the marker and one over the ID. The marker
// at offset 5 lands on 0xFE845, the address system_id_byte() also writes, so a test using both
// must mind the order.
void FirmwareImage::bios_id_area(const BiosIdArea& area) {
  Bytes out(16, 0);
  put_u16(out, 0, area.two_byte_id);
  out[5] = area.marker;
  // Marker and this byte add up to 0 modulo 256: marker 0xFE gives 0x02.
  out[7] = static_cast<uint8_t>(0x100 - area.marker);
  if (area.wrong_marker_sum) ++out[7];
  size_t count = area.extension.size() < 4 ? area.extension.size() : 4;
  out[11] = area.extension_count.value_or(static_cast<uint8_t>(count));
  for (size_t i = 0; i < count; ++i) out[12 + i] = area.extension[i];
  // Sums the ID, the extension count and the extension bytes that count claims, stopping at the
  // end of the area if it claims more than four. ID 0x0A5B without extension sums to 0x5B + 0x0A +
  // 0 = 0x65, so offset 10 gets 0x9B.
  uint8_t sum = static_cast<uint8_t>(out[0] + out[1] + out[11]);
  for (size_t i = 0; i < out[11] && 12 + i < out.size(); ++i) sum = static_cast<uint8_t>(sum + out[12 + i]);
  out[10] = static_cast<uint8_t>(0x100 - sum);
  if (area.wrong_id_sum) ++out[10];
  machine_.memory().place(kBiosIdArea, out);
}

void FirmwareImage::efi_systab(const std::string& text, bool in_proc) {
  machine_.files().add_text(in_proc ? "/proc/efi/systab" : "/sys/firmware/efi/systab", text);
}

void FirmwareImage::smbios_device_file(const Bytes& contents) {
  machine_.files().add_bytes(kSmbiosDeviceFile, as_text(contents), contents.size());
}

void FirmwareImage::pir_device_file(const Bytes& contents) {
  machine_.files().add_bytes(kPirDeviceFile, as_text(contents), contents.size());
}

void FirmwareImage::dmi_export(const Bytes& entry_point, const Bytes& table) {
  machine_.files().add_bytes(kDmiEntryPointFile, as_text(entry_point), entry_point.size());
  machine_.files().add_bytes(kDmiTableFile, as_text(table), table.size());
}

namespace {

// A device node that a locked-down kernel keeps but refuses to open.
class RefusedNode : public SimFile {
 public:
  int check_open(int) override { return -EPERM; }
  mode_t mode() override { return S_IFCHR | 0640; }
};

}  // namespace

void FirmwareImage::lock_down() {
  machine_.files().add("/dev/mem", std::make_shared<RefusedNode>());
  machine_.files().add("/dev/port", std::make_shared<RefusedNode>());
  machine_.faults().refuse_iopl(EPERM, Repeat::always);
  holes_ = nullptr;
}

void FirmwareImage::remove_memory_and_port_devices() {
  machine_.files().remove("/dev/mem");
  machine_.files().remove("/dev/port");
  holes_ = nullptr;
}

void FirmwareImage::rci_device_file(const Bytes& contents) {
  machine_.files().add_bytes(kRciDeviceFile, as_text(contents), contents.size());
}

Bytes vmkernel_smbios_file(const Bytes& entry_point, const SmbiosTable& table) {
  Bytes out = entry_point;
  // Fixes the entry point at 31 bytes so that the table starts at offset 31: a 24-byte one gains
  // seven zeros, a longer one is cut.
  out.resize(31, 0);
  Bytes body = table.bytes();
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace ktr::sim
