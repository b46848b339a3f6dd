// cmos read through the index/data port pairs of the rack server.
#include <gtest/gtest.h>

#include "tools/tool_run.h"

namespace {

using ktr::testkit::json_value;
using ktr::testkit::SimServerRun;

// Both range ends are inclusive, so 0 to 9 gives ten bytes.
TEST(Tool_cmos, ReadsTheClockAndTheTagBank) {
  SimServerRun server;
  auto clock = server.run({"cmos", "read", "0", "9"});
  ASSERT_EQ(clock.exit, 0) << clock.err;
  EXPECT_EQ(clock.out, "CMOS at ports 0x70/0x71, offsets 0x00 to 0x09:\n0000: 00 00 30 00 14 00 03 22 12 26\n");
  // The port option names the index port, and the data port is the next one up, 0x73. The first
  // seven bytes are the ASCII text 7KX3M42, and c0 is the low byte of their sum, 0x1c0.
  auto tags = server.run({"cmos", "read", "--port", "0x72", "0x40", "0x47"});
  EXPECT_EQ(tags.out, "CMOS at ports 0x72/0x73, offsets 0x40 to 0x47:\n0040: 37 4b 58 33 4d 34 32 c0\n")
      << "the service tag and its checksum byte";
  // A lone offset makes a range of one byte. JSON gives ports and offsets in decimal: 0x72 is 114
  // and 0x50 is 80.
  auto one = server.run({"--json", "cmos", "read", "--port=0x72", "0x50"});
  EXPECT_EQ(one.out,
            "{\"command\":\"cmos read\",\"index_port\":114,\"data_port\":115,\"first\":80,\"last\":80,"
            "\"bytes\":\"52\"}\n");
}

TEST(Tool_cmos, DefaultRangeIsTheFirst128Bytes) {
  SimServerRun server;
  auto all = server.run({"--json", "cmos", "read"});
  ASSERT_EQ(all.exit, 0) << all.err;
  // The bytes come as hex text, two characters each, so 128 bytes make a string of 256.
  EXPECT_EQ(json_value(all.out, "(d['first'], d['last'], len(d['bytes']))"), "[0, 127, 256]");
  EXPECT_EQ(json_value(all.out, "d['bytes'][0x0d*2:0x0e*2]"), "80") << "register D reports valid RAM";
}

TEST(Tool_cmos, APortPairWithoutCmosReadsAsFloatingBus) {
  SimServerRun server;
  // An unanswered read gives ff bytes as data with exit code 0, not an error.
  auto floating = server.run({"--json", "cmos", "read", "--port", "0x74", "0", "3"});
  ASSERT_EQ(floating.exit, 0) << floating.err;
  EXPECT_EQ(json_value(floating.out, "d['bytes']"), "ffffffff");
}

}  // namespace
