// The two structure table walks over well-formed and damaged tables.
#include <gtest/gtest.h>

#include <ktrbas/firmware/tables.h>

#include <vector>

#include "firmware/structure_walk.h"
#include "sim/firmware_smbios.h"

namespace {

using ktr::fw::FirmwareBytes;
using ktr::fw::StructureVisit;
using ktr::sim::Bytes;
using ktr::sim::SmbiosTable;

struct Seen {
  u8 type;
  u32 size;
  bool operator==(const Seen&) const = default;
};

void record(void* context, const StructureVisit& visit) {
  static_cast<std::vector<Seen>*>(context)->push_back({visit.structure[0], visit.size});
}

// A heap copy of exactly the table's bytes, so that the sanitizer sees any
// read past them.
struct Table {
  explicit Table(const Bytes& b) : bytes(b) {}
  FirmwareBytes view() const { return {bytes.data(), bytes.size()}; }
  Bytes bytes;
};

std::vector<Seen> by_count(const Bytes& bytes, u16 count) {
  std::vector<Seen> seen;
  Table table(bytes);
  ktr::fw::walk_by_count(table.view(), count, record, &seen);
  return seen;
}

std::vector<Seen> by_length(const Bytes& bytes) {
  std::vector<Seen> seen;
  Table table(bytes);
  ktr::fw::walk_by_length(table.view(), record, &seen);
  return seen;
}

TEST(TablesStructureWalk, SizesIncludeStringsAndTheClosingNuls) {
  SmbiosTable table;
  table.add(ktr::sim::structure(1, 1, {1, 2}, {"ab", "cde"}))  // 6 + 3 + 4 + 1
      .add(ktr::sim::structure(2, 2, {}, {}))                  // 4 + 2
      .add(ktr::sim::structure(3, 3, {0, 0, 0}, {"x"}))        // 7 + 2 + 1
      .end_of_table();                                         // 6
  std::vector<Seen> expected = {{1, 14}, {2, 6}, {3, 10}, {127, 6}};
  EXPECT_EQ(by_count(table.bytes(), 4), expected);
  EXPECT_EQ(by_length(table.bytes()), expected);
}

TEST(TablesStructureWalk, CountDrivenEdges) {
  SmbiosTable table;
  table.add(ktr::sim::structure(1, 1, {}, {"a"})).add(ktr::sim::structure(2, 2, {}, {"b"}));
  Bytes bytes = table.bytes();
  EXPECT_TRUE(by_count(bytes, 0).empty());
  // A count above the structures present: the last one, ending within four
  // bytes of the end, is not stepped past.
  std::vector<Seen> lying = by_count(bytes, 50);
  ASSERT_EQ(lying.size(), 2u);
  EXPECT_EQ(lying[1], (Seen{2, 7}));
  // A formatted length below 4 ends the walk.
  SmbiosTable damaged;
  damaged.add(ktr::sim::structure(1, 1, {}, {"a"})).add_raw({9, 3, 0, 0, 0, 0});
  damaged.add(ktr::sim::structure(2, 2, {}, {"b"}));
  EXPECT_EQ(by_count(damaged.bytes(), 3), (std::vector<Seen>{{1, 7}}));
}

TEST(TablesStructureWalk, LengthDrivenEdges) {
  EXPECT_TRUE(by_length({}).empty());
  EXPECT_TRUE(by_length({1, 2, 0}).empty());
  EXPECT_TRUE(by_length({1, 3, 0, 0, 0, 0}).empty());
  // Stops when a structure leaves fewer than four bytes after it.
  SmbiosTable table;
  table.add(ktr::sim::structure(1, 1, {}, {})).add(ktr::sim::structure(2, 2, {}, {}));
  Bytes bytes = table.bytes();
  bytes.push_back(0x55);
  bytes.push_back(0x55);
  bytes.push_back(0x55);
  EXPECT_EQ(by_length(bytes), (std::vector<Seen>{{1, 6}, {2, 6}}));
}

TEST(TablesStructureWalk, UnterminatedStringsAndLengthsPastTheTable) {
  // No double NUL: the structure runs to the table's end.
  ktr::sim::SmbiosStructure open = ktr::sim::structure(1, 1, {5}, {"abc"});
  open.unterminated = true;
  Bytes bytes = open.bytes();
  bytes.pop_back();  // not even the string's NUL
  EXPECT_EQ(by_count(bytes, 3), (std::vector<Seen>{{1, static_cast<u32>(bytes.size())}}));
  EXPECT_EQ(by_length(bytes), (std::vector<Seen>{{1, static_cast<u32>(bytes.size())}}));
  // A formatted length past the table's end.
  Bytes past = {1, 200, 0, 0, 1, 2, 3, 4};
  EXPECT_EQ(by_count(past, 2), (std::vector<Seen>{{1, 8}}));
  EXPECT_EQ(by_length(past), (std::vector<Seen>{{1, 8}}));
}

TEST(TablesStructureWalk, ExportedWalksFillTheTableInformation) {
  SmbiosTable table;
  table.add(ktr::sim::system_information("Quon", "Product Name"))
      .add(ktr::sim::structure(4, 4, Bytes(40, 1), {}))
      .end_of_table();
  Bytes bytes = table.bytes();
  ktr::sim::EntryPoint2 ep = ktr::sim::EntryPoint2::for_table(table, 0);
  Bytes epBytes = ep.bytes();
  SMBIOSTableInfo info{};
  info.reserved = 7;
  HostInfo host{};
  HostSysInfo sys{};
  ASSERT_EQ(VerifySmbiosTable(bytes.data(), epBytes.data(), &info, &host, &sys, nullptr), TRUE);
  EXPECT_EQ(info.smbiosPresent, TRUE);
  EXPECT_EQ(info.largestStructSize, table.largest_structure());
  EXPECT_EQ(info.reserved, 0);
  EXPECT_EQ(info.numStructs, 0);  // the count-driven walk leaves the entry point's count to others

  ep.structure_count = 0;
  epBytes = ep.bytes();
  SMBIOSTableInfo byLength{};
  ASSERT_EQ(VerifySmbiosTable2(bytes.data(), epBytes.data(), &byLength, &host, &sys, nullptr), TRUE);
  EXPECT_EQ(byLength.smbiosPresent, TRUE);
  EXPECT_EQ(byLength.numStructs, 3);
  EXPECT_EQ(byLength.structTableLength, bytes.size());
  EXPECT_EQ(byLength.maxStructSize, 44);
  EXPECT_EQ(byLength.largestStructSize, table.largest_structure());

  EXPECT_EQ(VerifySmbiosTable(nullptr, epBytes.data(), &info, &host, &sys, nullptr), FALSE);
  EXPECT_EQ(VerifySmbiosTable2(bytes.data(), nullptr, &info, &host, &sys, nullptr), FALSE);
}

}  // namespace
