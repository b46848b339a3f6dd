// Table discovery on a simulated machine whose firmware comes partly from the
// input: one of the SMBIOS entry point, the structure table, the "$RCI"
// entry or the RCI table is the input's bytes (checksums made right or left
// as they are), the others those of a sound machine. The tables lie in
// physical memory, found by the scan of the BIOS window, or in the firmware
// device files (VMware ESX layout or read from the start). The discovery
// must give one of its results with records that hold together; the two
// structure walks over the table's bytes, in a buffer of exactly their size,
// must stay inside it.
//
// With the sources beyond the BIOS window's 2.x entry point selected, the
// entry point is a 64-bit one in the window (its table read from physical
// memory when it lies below 4 GiB), or the firmware device file is missing
// and the kernel's DMI export holds the entry point (either form) and the
// table; the "$RCI" entry's place then takes an EFI system table's text,
// whose SMBIOS and SMBIOS3 lines are parsed.
//
// One machine serves every input, and only the bytes of the last input are
// replaced. The memory scan runs the steps of the window scan over the part
// of the BIOS window that holds the input's structures rather than over all
// 64 KiB: the rest of the window is the same empty memory for every input,
// and the byte-wise signature search over it (four to eight times per attach
// with the adapter ROMs and the second pass) took nearly all of an execution.
#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/model.h>
#include <ktrbas/firmware/tables.h>
#include <ktrbas/support/attach.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "firmware/efi_systab.h"
#include "firmware/firmware_layouts.h"
#include "firmware/memory_scan.h"
#include "firmware/structure_walk.h"
#include "fuzz_support.h"
#include "testkit/devio_machine.h"
#include "testkit/fwtables_machine.h"
#include "testkit/sim_machine.h"

using namespace ktr::fuzz;
using ktr::sim::Bytes;

namespace {

constexpr uint32_t kWindow = ktr::fw::kBiosWindowBase;
constexpr uint32_t kTable = 0x90000;
// The RCI table sits in the last 64 KiB of the 32-bit address space, so that
// a total length beyond that is refused before anything is allocated or read;
// from an RCI table lower down, mutated total lengths had the scan read and
// sum up to 64 MiB of empty memory, nearly half of all the time spent.
constexpr uint32_t kRciTable = 0xFFFF0000;

// Input bits beside the choice of the structure.
constexpr uint8_t kBalanceSums = 0x10;
constexpr uint8_t kDeviceFiles = 0x20;
constexpr uint8_t kVmkernel = 0x40;
// The newer sources: a 64-bit entry point in the window,
// or the kernel's DMI export (with kVmkernel clear, a 64-bit entry point
// there, else a 2.x one) and an EFI system table's text.
constexpr uint8_t kNewSources = 0x80;

ktr::sim::SmbiosTable sample_table() {
  ktr::sim::SmbiosTable table;
  table.add(ktr::sim::bios_information("Quon", "1.2.3"))
      .add(ktr::sim::system_information("Quon", "Quon System Tarnholme"))
      .add(ktr::sim::system_id_structure(0xFE, 0x0A5B))
      .add(ktr::sim::TokenStructure{}.structure())
      .end_of_table();
  return table;
}

void touch(void*, const ktr::fw::StructureVisit& visit) {
  // Every byte handed on is read, so that a size past the table shows.
  volatile u8 sink = 0;
  for (u32 i = 0; i < visit.size; ++i) sink = sink + visit.structure[i];
}

size_t round_up16(size_t n) { return (n + 15) & ~size_t{15}; }

// The firmware of one input.
struct Firmware {
  Bytes ep, body, rentry, rci;
};

// The machine of every input, made once: physical memory read at an offset
// ("/dev/mem" refuses mmap), so that a read copies the bytes asked for and
// not every page around them out of the simulated memory, which took half of
// an execution when mapped.
struct Machine {
  Machine() {
    ktr::testkit::select_memory_mode(sim.machine, ktr::testkit::MemoryMode::positioned);
    gOSType = KTR_OS_TYPE_LINUX;
    check(AttachMemIO() == TRUE, "physical memory attaches");
    pUHCDG = &context;
  }
  ~Machine() {
    pUHCDG = nullptr;
    DetachMemIO();
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ktr::fw::DiscoveryRecords& records() { return ktr::fw::discovery_records(); }
  ktr::testkit::SimMachine sim;
  ktr::sim::FirmwareImage firmware{sim.machine};
  UHBASDeviceContext context{};
};

Machine& machine() {
  static Machine m;
  return m;
}

// The window scan's steps over [kWindow, kWindow + size): maker signatures,
// system ID probes, anchors, the MP floating pointer outside the window.
// True when a structure table was found.
bool scan_window(size_t size) {
  ktr::fw::DiscoveryRecords& records = ktr::fw::discovery_records();
  u8* window = static_cast<u8*>(std::malloc(size));
  check(window != nullptr, "the window's buffer");
  bool found = false;
  ktr::fw::TrialNote note;
  if (PhysicalMemoryRead(kWindow, window, static_cast<u32>(size)) == TRUE) {
    ktr::fw::search_maker_signatures(ktr::fw::FirmwareBytes(window, size), records);
    if (ProbeSystemIdBytes(&records.hostInfo, &records.hostSysInfo) == 0 &&
        (ktr::fw::scan_anchors(window, size, kWindow, records) ||
         ktr::fw::scan_smbios3_anchors(window, size, kWindow, records, note))) {
      found = true;
      if (records.mpInfo.mpPresent != TRUE) ktr::fw::search_mp_pointer_outside(records);
    }
  }
  std::free(window);
  return found;
}

// The discovery from physical memory: the entry point and the "$RCI" entry
// at 16-byte places near the start of the BIOS window, one after the other,
// and their tables lower down. Gives what the attach would.
s32 attach_from_memory(const Firmware& fw) {
  Machine& m = machine();
  // What the last input placed goes first: the memory holds only this input's.
  static std::vector<std::pair<uint32_t, size_t>> placed;
  for (const auto& [address, length] : placed) m.sim.machine.memory().clear(address, length);
  placed.clear();
  auto place = [&](uint32_t address, const Bytes& bytes) {
    m.firmware.bytes(address, bytes);
    placed.emplace_back(address, bytes.size());
  };
  const size_t epAt = 0x10;
  const size_t rentryAt = round_up16(epAt + fw.ep.size()) + 0x10;
  const size_t size = round_up16(rentryAt + fw.rentry.size()) + 0x10;
  place(kWindow + epAt, fw.ep);
  place(kWindow + rentryAt, fw.rentry);
  place(kTable, fw.body);
  place(kRciTable, fw.rci);
  return scan_window(size) ? 0 : KTR_FAILED;
}

// The discovery from the firmware device files: the smbios file holds the
// entry point and the structure table after it, the RCI file its table and
// the routing table file the input's bytes.
s32 attach_from_device_files(const Firmware& fw, const Bytes& given, bool vmkernel) {
  Machine& m = machine();
  gOSType = vmkernel ? KTR_OS_TYPE_VMWARE_ESX : KTR_OS_TYPE_LINUX;
  Bytes smbios = fw.ep;
  smbios.insert(smbios.end(), fw.body.begin(), fw.body.end());
  m.firmware.smbios_device_file(smbios);
  m.firmware.rci_device_file(fw.rci);
  m.firmware.pir_device_file(given);
  ktr::fw::DiscoveryRecords& r = m.records();
  s32 status = SMBIOSOSAttach(r.entryPoint, &r.smbiosInfo, &r.hostInfo, &r.hostSysInfo, &r.rciInfo, nullptr);
  gOSType = KTR_OS_TYPE_LINUX;
  return status == 0 ? 0 : KTR_FAILED;
}

// The discovery from the kernel's DMI export, on a host without the firmware
// device file.
s32 attach_from_dmi_export(const Firmware& fw) {
  Machine& m = machine();
  m.sim.machine.files().remove(ktr::sim::kSmbiosDeviceFile);
  m.firmware.dmi_export(fw.ep, fw.body);
  ktr::fw::DiscoveryRecords& r = m.records();
  s32 status = SMBIOSOSAttach(r.entryPoint, &r.smbiosInfo, &r.hostInfo, &r.hostSysInfo, &r.rciInfo, nullptr);
  m.sim.machine.files().remove(ktr::sim::kDmiEntryPointFile);
  m.sim.machine.files().remove(ktr::sim::kDmiTableFile);
  if (status == 0) check(r.smbiosInfo.structTableLength <= fw.body.size(), "the table lies inside the DMI file");
  return status == 0 ? 0 : KTR_FAILED;
}

// An EFI system table's text: the addresses its lines name.
void parse_systab(const Bytes& text) {
  Machine& m = machine();
  m.firmware.efi_systab(std::string(text.begin(), text.end()));
  ktr::fw::EfiSystab systab = ktr::fw::read_efi_systab();
  m.sim.machine.files().remove("/sys/firmware/efi/systab");
  check(systab.opened, "the system table opens");
  std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
  if (all.find("SMBIOS3=") == std::string_view::npos) check(!systab.smbios3, "no SMBIOS3 line, no address");
  if (all.find("SMBIOS=") == std::string_view::npos) check(!systab.smbios, "no SMBIOS line, no address");
}

}  // namespace

// Firmware lengths ask for buffers of up to 4 GiB, and the library goes on
// without the table when the heap refuses (SMAllocMem returns NULL). The
// address sanitizer would abort instead unless told to return NULL; above
// 64 MiB it refuses, as a 32-bit process's heap would long before 4 GiB
// (libFuzzer itself takes 20 MiB at a time when it starts).
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=64"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  uint8_t which = in.byte();
  u16 count = in.u16le();
  std::string raw = in.rest();
  Bytes given(raw.begin(), raw.end());

  static const ktr::sim::SmbiosTable table = sample_table();
  Firmware fw;
  const bool newSources = (which & kNewSources) != 0;
  const bool entryPoint64 = newSources && !((which & kDeviceFiles) && (which & kVmkernel));
  fw.ep = entryPoint64 ? ktr::sim::EntryPoint3::for_table(table, kTable).bytes()
                       : ktr::sim::EntryPoint2::for_table(table, kTable).bytes();
  fw.body = table.bytes();
  ktr::sim::RciEntry entry;
  entry.table_address = kRciTable;
  fw.rentry = entry.bytes();
  fw.rci = ktr::testkit::two_sub_table_rci().bytes();
  switch (which % 4) {
    case 0:
      fw.ep = given;
      if ((which & kBalanceSums) && entryPoint64 && fw.ep.size() >= 24 && fw.ep[6] <= fw.ep.size()) {
        fw.ep[5] = ktr::sim::balancing_byte(fw.ep, 0, fw.ep[6], 5);
      } else if ((which & kBalanceSums) && fw.ep.size() >= 31 && fw.ep[5] <= fw.ep.size()) {
        // Sums that match the damage, so that it reaches the lengths and counts.
        fw.ep[21] = ktr::sim::balancing_byte(fw.ep, 16, 15, 21);
        fw.ep[4] = ktr::sim::balancing_byte(fw.ep, 0, fw.ep[5], 4);
      }
      break;
    case 1: fw.body = given; break;
    case 2: fw.rentry = given; break;
    default: fw.rci = given; break;
  }

  {
    Machine& m = machine();
    ktr::testkit::reset_discovery();
    InitRCITableInfo(&m.records().rciInfo);
    if (newSources && which % 4 == 2) parse_systab(given);
    s32 status = newSources && (which & kDeviceFiles) ? attach_from_dmi_export(fw)
                 : (which & kDeviceFiles)             ? attach_from_device_files(fw, given, (which & kVmkernel) != 0)
                                                      : attach_from_memory(fw);
    const ktr::fw::DiscoveryRecords& r = m.records();
    if (status == 0) {
      check(r.smbiosInfo.smbiosPresent == TRUE, "a found table is present");
      check(r.smbiosInfo.largestStructSize <= r.smbiosInfo.structTableLength, "no structure outgrows its table");
      // A 64-bit entry point's table is taken only when it lies below 4 GiB
      // (the 2.x entry point's 32-bit address is taken as it is).
      if (!(which & kDeviceFiles) && std::memcmp(r.entryPoint, "_SM3_", 5) == 0) {
        check(u64{r.smbiosInfo.structTableAddress} + r.smbiosInfo.structTableLength <= 0x100000000ull,
              "a 64-bit entry point's table lies below 4 GiB");
      }
      if (r.rciInfo.rciPresent == TRUE && r.rciInfo.rciInvalid == FALSE) {
        check(r.rciInfo.totalLength >= 30 && r.rciInfo.subTableCount >= 2, "a valid RCI table has its header");
      }
    }
  }

  // The walks over the bytes alone, the count as given.
  u8* exact = static_cast<u8*>(std::malloc(given.size() ? given.size() : 1));
  std::copy(given.begin(), given.end(), exact);
  ktr::fw::FirmwareBytes view(given.empty() ? nullptr : exact, given.size());
  ktr::fw::WalkResult byCount = ktr::fw::walk_by_count(view, count, touch, nullptr);
  ktr::fw::WalkResult byLength = ktr::fw::walk_by_length(view, touch, nullptr);
  check(byCount.visited <= count, "the walk by count visits no more than the count");
  check(byCount.largestSize <= given.size() && byLength.largestSize <= given.size(), "no structure outgrows the table");
  check(byLength.visited * 6u <= given.size() + 6, "each structure takes at least six bytes");
  ktr::sim::EntryPoint2 point;
  point.table_length = static_cast<uint16_t>(given.size());
  point.structure_count = count;
  Bytes pointBytes = point.bytes();
  SMBIOSTableInfo info{};
  HostInfo host{};
  HostSysInfo sys{};
  if (!given.empty()) {
    VerifySmbiosTable(exact, pointBytes.data(), &info, &host, &sys, nullptr);
    VerifySmbiosTable2(exact, pointBytes.data(), &info, &host, &sys, nullptr);
  }
  std::free(exact);
  return 0;
}
