// Walks of the kernel's list of PCI functions ("/proc/bus/pci/devices"):
// each line starts with the bus and device-function word and the vendor and
// device ID word, in hexadecimal. The list runs in bus order, so a line past
// the highest bus ends the walk. A walk stops at the first match it does
// not pass over.
#include <ktrbas/support/memory.h>

#include <cstdio>

#include "device/pci_config.h"
#include "support/heap_block.h"
#include "support/host_line_reader.h"

namespace {

constexpr size_t kLineCapacity = 512;
constexpr u32 kHeaderBytes = 64;
constexpr size_t kProgIfOffset = 0x09;
constexpr size_t kSubclassOffset = 0x0A;
constexpr size_t kBaseClassOffset = 0x0B;

struct ListedFunction {
  u8 bus;
  u8 device;
  u8 function;
  u32 ids;  // vendor ID << 16 | device ID
};

bool parse_line(const char* line, ListedFunction* listed) {
  unsigned location = 0;
  unsigned ids = 0;
  // NOLINTNEXTLINE(cert-err34-c): the kernel's hex fields of at most 8 digits
  if (std::sscanf(line, "%x %x", &location, &ids) != 2) return false;
  listed->bus = static_cast<u8>(location >> 8);
  listed->device = static_cast<u8>((location & 0xFF) >> 3);
  listed->function = static_cast<u8>(location & 7);
  listed->ids = ids;
  return true;
}

bool matches_ids(const PCISearchRecord& search, u32 ids) {
  u16 vendor = static_cast<u16>(ids >> 16);
  u16 device = static_cast<u16>(ids);
  return vendor == search.id1 && (search.id2 == PCI_SEARCH_ANY || device == search.id2);
}

bool matches_class(const PCISearchRecord& search, const u8* header) {
  u16 class_and_subclass = static_cast<u16>(header[kBaseClassOffset] << 8 | header[kSubclassOffset]);
  return class_and_subclass == search.id1 && (search.id2 == PCI_SEARCH_ANY || header[kProgIfOffset] == search.id2);
}

// Runs the walk; match(listed, &status) tells whether a line matches, and
// may set the walk's status from a failed read of the function.
template <typename Match>
s32 walk_devices(PCISearchRecord* search, Match match) {
  if (search == nullptr) return -1;
  char path[PCI_CONFIG_PATH_MAX];
  // NOLINTNEXTLINE(cert-err33-c): a constant path, far below PCI_CONFIG_PATH_MAX
  std::snprintf(path, sizeof path, ktr::kPciDeviceListFormat, PCI_PROC_DIRECTORY);
  ktr::HostLineReader list(path);
  if (!list.is_open()) return -1;
  ktr::HeapBlock<char> line;
  if (!line.allocate(kLineCapacity)) return -1;

  s32 result = -1;
  u16 pass_over = search->index;
  ListedFunction listed;
  while (list.next(line.get(), kLineCapacity)) {
    // A line cut to the buffer still starts with its two fields.
    if (!parse_line(line.get(), &listed)) continue;
    if (search->highestBus != 0 && listed.bus > search->highestBus) return KTR_BUFFER_TOO_SMALL;
    if (!match(listed, &result)) continue;
    if (pass_over != 0) {
      --pass_over;
      continue;
    }
    search->bus = listed.bus;
    search->device = listed.device;
    search->function = listed.function;
    return 0;
  }
  return result;
}

}  // namespace

extern "C" {

s32 PCIFindDevByID(PCISearchRecord* search) {
  return walk_devices(search, [search](const ListedFunction& listed, s32*) { return matches_ids(*search, listed.ids); });
}

s32 PCIFindDevByClassCode(PCISearchRecord* search) {
  return walk_devices(search, [search](const ListedFunction& listed, s32* result) {
    u8 header[kHeaderBytes];
    PCIAddress address{0, kHeaderBytes, listed.bus, listed.device, listed.function};
    s32 status = PCIConfigSpaceRead(&address, header);
    // A function that cannot be read is skipped; the walk reports why when
    // nothing else matches.
    if (status != 0) {
      *result = status;
      return false;
    }
    return matches_class(*search, header);
  });
}

}  // extern "C"
