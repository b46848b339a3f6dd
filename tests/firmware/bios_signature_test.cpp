// The signature search of the BIOS segments.
#include <ktrbas/firmware/bios.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testkit/biosapm_update_machine.h"

namespace {

using ktr::testkit::UpdateMachine;

// Checks which match FindBIOSSig reports, how many segments it requests to get there and which
// arguments it refuses. A test writes text into segments with put, hands them to the machine with
// place and then searches with find, so changes to segments come before place. Segments hold 65535
// bytes, one short of the 65536 between their bases.
constexpr u32 kSegmentBytes = 65535;

struct Search : ::testing::Test {
  void SetUp() override {
    // The search has to work without an SMBIOS table.
    machine.smbios = false;
    machine.install();
    segments.assign(kSegments.size(), std::vector<u8>(kSegmentBytes, 0));
  }
  void put(u32 address, const std::string& text) {
    for (size_t i = 0; i < kSegments.size(); ++i) {
      // The mask picks the segment: 0xD1234 belongs to 0xD0000 at offset 0x1234. The text must fit
      // in the rest of the segment, as the copy does not check.
      if ((address & 0xF0000) == kSegments[i]) {
        std::memcpy(segments[i].data() + (address - kSegments[i]), text.data(), text.size());
      }
    }
  }
  void place() {
    for (size_t i = 0; i < kSegments.size(); ++i) machine.device.place(kSegments[i], segments[i]);
  }
  s32 find(const std::string& signature, u32& address) {
    return FindBIOSSig(reinterpret_cast<const u8*>(signature.data()), static_cast<u32>(signature.size()), &address);
  }

  // Listed in search order, from the highest address down.
  static constexpr std::array<u32, 4> kSegments = {0xF0000, 0xE0000, 0xD0000, 0xC0000};
  UpdateMachine machine;
  std::vector<std::vector<u8>> segments;
};

TEST_F(Search, FirstMatchInSearchOrder) {
  put(0xE0010, "$SIG");
  put(0xF0200, "$SIG");
  put(0xF0100, "$SI");  // a partial match before the first whole one
  place();
  u32 address = 0;
  EXPECT_EQ(find("$SIG", address), 0);
  EXPECT_EQ(address, 0xF0200u);
  EXPECT_EQ(machine.device.requests(0), 1u) << "one request for the segment that matched";
}

TEST_F(Search, LaterSegmentsAreSearchedInOrder) {
  put(0xC0000, "$SIG");
  put(0xD1234, "$SIG");
  place();
  u32 address = 0;
  EXPECT_EQ(find("$SIG", address), 0);
  EXPECT_EQ(address, 0xD1234u);
  // Segments 0xF0000, 0xE0000 and 0xD0000 were requested; the match at 0xC0000 is never reached.
  EXPECT_EQ(machine.device.requests(0), 3u);
}

TEST_F(Search, MatchAtTheLastOffsetOfASegment) {
  // 65535 - 4 = 0xFFFB, the last offset where four bytes still fit.
  put(0xC0000 + kSegmentBytes - 4, "$END");
  place();
  u32 address = 0;
  EXPECT_EQ(find("$END", address), 0);
  EXPECT_EQ(address, 0xC0000u + kSegmentBytes - 4);
}

TEST_F(Search, NoMatchFails) {
  place();
  u32 address = 0x1234;
  EXPECT_EQ(find("$SIG", address), -1);
  // A failed search leaves the caller's address as it was.
  EXPECT_EQ(address, 0x1234u);
  EXPECT_EQ(machine.device.requests(0), 4u);
}

TEST_F(Search, UnreadableSegmentFails) {
  // The signature lies behind the unreadable segment, so -1 shows that the search stops there
  // instead of skipping it.
  put(0xC0010, "$SIG");
  segments[2].clear();  // 0xD0000 cannot be read
  place();
  u32 address = 0;
  EXPECT_EQ(find("$SIG", address), -1);
}

TEST_F(Search, WholeSegmentSignature) {
  std::string whole(kSegmentBytes, 'w');
  put(0xE0000, whole);
  place();
  u32 address = 0;
  EXPECT_EQ(find(whole, address), 0);
  EXPECT_EQ(address, 0xE0000u);
}

TEST_F(Search, RefusedArguments) {
  place();
  // One byte longer than a segment; it is refused before a segment is requested.
  std::vector<u8> signature(65536, 'x');
  u32 address = 0x55;
  EXPECT_EQ(FindBIOSSig(signature.data(), 65536, &address), 2);
  EXPECT_EQ(FindBIOSSig(signature.data(), 0, &address), 2);
  EXPECT_EQ(FindBIOSSig(nullptr, 4, &address), 2);
  EXPECT_EQ(FindBIOSSig(signature.data(), 4, nullptr), 2);
  EXPECT_EQ(address, 0x55u);
  EXPECT_EQ(machine.device.requests(0), 0u);
}

}  // namespace
