// The model-prefix table: a text of the BIOS area that begins with a known
// model name tells the product line and the family.
#include <ktrbas/firmware/model.h>

#include <string_view>

#include "firmware/discovery_records.h"
#include "firmware/model_identity.h"

namespace ktr::fw {

namespace {

enum class ProductLine { A, B, C, D, E };

struct ModelPrefix {
  std::string_view prefix;
  ProductLine line;
  u32 familyCode;
};

// Tried in this order; the first match wins.
constexpr ModelPrefix kModelPrefixes[] = {
    {"Quon System Tarnholme", ProductLine::A, 2},   {"Quon System Keldmark", ProductLine::A, 2},
    {"Quon System Mossgarden", ProductLine::A, 9},  {"Quon System Fenlowry", ProductLine::A, 10},
    {"Quon System Orrinbridge", ProductLine::B, 3}, {"Quon System Vastrel", ProductLine::B, 3},
    {"Quon Corvantis", ProductLine::C, 4},          {"Zembrolt", ProductLine::C, 5},
    {"Quon System Wendamir", ProductLine::D, 6},    {"Quon System Solberic", ProductLine::D, 11},
    {"Quon Tolvane", ProductLine::C, 7},            {"Quon System Mirkald", ProductLine::E, 8},
    {"Quon System Lumbrasca", ProductLine::B, 3},
};

void set_line_flag(HostInfo& hostInfo, ProductLine line) {
  switch (line) {
    case ProductLine::A: hostInfo.productLineA = TRUE; break;
    case ProductLine::B: hostInfo.productLineB = TRUE; break;
    case ProductLine::C: hostInfo.productLineC = TRUE; break;
    case ProductLine::D: hostInfo.productLineD = TRUE; break;
    case ProductLine::E: hostInfo.productLineE = TRUE; break;
  }
}

// The bytes of text up to its first NUL, but no further than limit.
size_t bounded_length(const u8* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

// The longest prefix: a text is never compared further than this.
constexpr size_t longest_prefix() {
  size_t longest = 0;
  for (const ModelPrefix& row : kModelPrefixes) longest = row.prefix.size() > longest ? row.prefix.size() : longest;
  return longest;
}

}  // namespace

s32 classify_system_model(FirmwareBytes text, HostInfo& hostInfo, HostSysInfo& hostSysInfo) {
  for (const ModelPrefix& row : kModelPrefixes) {
    if (!text.text_at(0, row.prefix)) continue;
    hostInfo.makerSystem = TRUE;
    set_line_flag(hostInfo, row.line);
    hostSysInfo.familyCode = row.familyCode;
    return 0;
  }
  return -1;
}

}  // namespace ktr::fw

extern "C" {

s32 ClassifySystemModel(const u8* text) {
  namespace fw = ktr::fw;
  if (text == nullptr) return -1;
  // Without the copy's bounds the text ends at its first NUL: no prefix
  // holds one, so a match never needs the bytes after it.
  fw::FirmwareBytes bytes(text, fw::bounded_length(text, fw::longest_prefix()));
  fw::DiscoveryRecords& records = fw::discovery_records();
  return fw::classify_system_model(bytes, records.hostInfo, records.hostSysInfo);
}

}  // extern "C"
