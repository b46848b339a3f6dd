// APMCommand: the bytes that reach the SMI buffer in the short and the long
// form, the CMOS bytes and ports of each route, and the reply.
#include <ktrbas/device/apm.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "device/apm_context.h"
#include "testkit/biosapm_apm_machine.h"
#include "testkit/biosapm_wiped_blocks.h"

namespace {

using ktr::sim::PortAccess;
using ktr::sim::PortDirection;
using ktr::testkit::ApmMachine;

constexpr u32 kAddress = ApmMachine::kSmiAddress;

// Bytes count up from 1 and the first is then replaced, so pattern(4, 0x33) is 33 02 03 04. The
// length must be at least 1. The count wraps after 255, so in a 300-byte pattern index 255 holds 0
// and index 256 holds 1.
std::vector<u8> pattern(size_t length, u8 first) {
  std::vector<u8> bytes(length);
  std::iota(bytes.begin(), bytes.end(), u8{1});
  bytes[0] = first;
  return bytes;
}

// Reads a little-endian value, so 28 01 00 00 gives 296. The top byte is widened to u32 before its
// shift, because shifting a promoted int by 24 could reach the sign bit. The caller must ensure
// that four bytes exist from the given offset.
u32 load32(const std::vector<u8>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<u32>(bytes[at + 3]) << 24;
}

// The accesses of the APM ports, and whether a CMOS port was touched.
std::vector<PortAccess> apm_ports(const std::vector<PortAccess>& log) {
  std::vector<PortAccess> out;
  for (const PortAccess& a : log) {
    if (a.port >= 0xB0 && a.port <= 0xB3) out.push_back(a);
  }
  return out;
}
// The range here is I/O port numbers. The 0x70 passed to byte() elsewhere in these tests is an
// offset inside a CMOS bank, which is a different thing.
bool touched_cmos(const std::vector<PortAccess>& log) {
  for (const PortAccess& a : log) {
    if (a.port >= 0x70 && a.port <= 0x73) return true;
  }
  return false;
}

// Expected accesses are compared as whole records, so the width of one byte and the instruction
// path are checked along with port and value.
PortAccess out(u16 port, u8 value) { return {port, 1, PortDirection::write, value, ktr::sim::PortPath::instruction}; }

// After SetUp the firmware has already seen one command, the capability query, so a test's own
// command is at index 1 and brings the raise count to 2. The port log is empty at that point.
struct Attached : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(machine.attach_on_rtc_route(0xDA), TRUE);
  }
  ApmMachine machine;
};

TEST_F(Attached, ShortFormTravelsWholeAndTheReplyComesBack) {
  std::vector<u8> command = pattern(20, 0x33);
  std::vector<u8> buffer = command;
  buffer.resize(24, 0xEE);  // beyond the command: must stay
  machine.handler->on_command([](std::vector<u8>& smi) {
    // Every position gets its own value, from 0xC0 at index 0 to 0xD3 at index 19, so a shifted or
    // partial reply shows. None of them equals the 0xEE guard bytes.
    for (size_t i = 0; i < smi.size(); ++i) smi[i] = static_cast<u8>(0xC0 ^ i);
  });
  ASSERT_EQ(APMCommand(buffer.data(), 20), 0);

  ASSERT_EQ(machine.handler->commands().size(), 2u) << "the attach's capability query, then the command";
  // The firmware sees the command at the front and 198 zero bytes behind it, 218 bytes for this
  // command.
  std::vector<u8> expected(20 + 198, 0);
  std::copy(command.begin(), command.end(), expected.begin());
  EXPECT_EQ(machine.handler->commands()[1], expected);
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(buffer[i], static_cast<u8>(0xC0 ^ i)) << i;
  for (size_t i = 20; i < 24; ++i) EXPECT_EQ(buffer[i], 0xEE) << i;
}

TEST_F(Attached, SmiBuffersAreWipedBeforeTheyAreFreed) {
  // Recording starts after SetUp, so the blocks used by the attach's query do not appear among the
  // sizes.
  ktr::testkit::WipedBlocks wiped;
  std::vector<u8> buffer = pattern(40, 0x31);
  ASSERT_EQ(APMCommand(buffer.data(), 40), 0);
  EXPECT_EQ(wiped.sizes(), (std::vector<u32>{40 + 198, 40 + 198})) << "the command's and the reply's";
  EXPECT_EQ(wiped.unwiped(), 0u);
}

TEST_F(Attached, LongFormCarriesItsDataAfterTheFixedArea) {
  // A first byte with the top bit set, such as 0x81, selects the long form. With 0x33 the same
  // call would take the short one.
  std::vector<u8> command = pattern(300, 0x81);
  std::vector<u8> buffer = command;
  machine.handler->on_command([](std::vector<u8>& smi) {
    for (size_t i = 0; i < smi.size(); ++i) smi[i] = static_cast<u8>(i * 3);
  });
  ASSERT_EQ(APMCommand(buffer.data(), 300), 0);

  std::vector<u8> smi = machine.handler->commands().at(1);
  ASSERT_EQ(smi.size(), 300u + 198u);
  std::vector<u8> expected(498, 0);
  // Only the four-byte head stays in front. The data length 300 - 4 = 296 is 0x0128, stored low
  // byte first as 28 01 from offset 6. Offset 10 holds the physical address of the data, which
  // starts right after the 198-byte fixed area.
  std::copy(command.begin(), command.begin() + 4, expected.begin());
  expected[4] = 1;
  expected[6] = 296 & 0xFF;
  expected[7] = 296 >> 8;
  u32 data = kAddress + 198;
  for (int i = 0; i < 4; ++i) expected[10 + i] = static_cast<u8>(data >> (8 * i));
  std::copy(command.begin() + 4, command.end(), expected.begin() + 198);
  EXPECT_EQ(smi, expected);
  EXPECT_EQ(load32(smi, 6), 296u);
  EXPECT_EQ(load32(smi, 10), kAddress + 198);

  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(buffer[i], static_cast<u8>(i * 3)) << i;
  // The reply is gathered from the same two places: the head from offset 0 and the rest from
  // offset 198. So buffer[4] is smi[198], which is 594 cut to a byte, 0x52.
  for (size_t i = 4; i < 300; ++i) EXPECT_EQ(buffer[i], static_cast<u8>((198 + i - 4) * 3)) << i;
}

TEST_F(Attached, LongFormOfFourBytesHasNoData) {
  // Four bytes are the smallest long command: a head with a data length of 0, in a buffer of 4 +
  // 198 = 202 bytes. The fifth byte lies outside the command and must survive.
  std::vector<u8> buffer = {0x90, 2, 3, 4, 0xEE};
  machine.handler->on_command([](std::vector<u8>& smi) { smi[1] = 0x55; });
  ASSERT_EQ(APMCommand(buffer.data(), 4), 0);
  std::vector<u8> smi = machine.handler->commands().at(1);
  ASSERT_EQ(smi.size(), 202u);
  EXPECT_EQ(load32(smi, 6), 0u);
  EXPECT_EQ((std::vector<u8>(smi.begin(), smi.begin() + 4)), (std::vector<u8>{0x90, 2, 3, 4}));
  EXPECT_EQ(buffer, (std::vector<u8>{0x90, 0x55, 3, 4, 0xEE}));
}

TEST_F(Attached, RefusedCommandsReachNeitherDriverNorPorts) {
  std::vector<u8> longHead = {0x80, 1, 2};
  std::vector<u8> empty = {0x01};
  // A written command would resize the buffer to its own length plus 198, so an unchanged size
  // shows that the driver was not reached.
  u32 smiSize = static_cast<u32>(machine.driver.buffer().size());
  // The top bit asks for the long form, whose head needs four bytes, so three are refused with 2.
  // A zero length and a null buffer give the same status.
  EXPECT_EQ(APMCommand(longHead.data(), 3), 2);
  EXPECT_EQ(APMCommand(empty.data(), 0), 2);
  EXPECT_EQ(APMCommand(nullptr, 10), 2);
  EXPECT_EQ(machine.driver.buffer().size(), smiSize);
  EXPECT_TRUE(machine.port_log().empty());
  EXPECT_EQ(machine.handler->raises(), 1) << "only the attach's query";
}

TEST_F(Attached, AddressInRtcCmosAndTheRaise) {
  std::vector<u8> buffer(198, 0);
  buffer[0] = 0x05;
  ASSERT_EQ(APMCommand(buffer.data(), 198), 0);
  // The CMOS bytes hold the address of the SMI buffer, lowest byte at 0x70 and highest at 0x73.
  for (u8 i = 0; i < 4; ++i) EXPECT_EQ(machine.ports.rtc->byte(0x70 + i), static_cast<u8>(kAddress >> (8 * i)));
  std::vector<PortAccess> apm = apm_ports(machine.port_log());
  ASSERT_EQ(apm.size(), 2u);
  // The command is raised by writing 0xA0, and a read of the same port follows. The order matters,
  // so the two entries are checked by position.
  EXPECT_EQ(apm[0], out(0xB0, 0xA0));
  EXPECT_EQ(apm[1].port, 0xB0);
  EXPECT_EQ(apm[1].direction, PortDirection::read);
  EXPECT_EQ(machine.handler->raises(), 2);
}

TEST_F(Attached, SystemWithoutRouteGetsNotSupportedAfterTheWrite) {
  // The context of a machine whose two-byte system ID has no route.
  ktr::apm::Context* context = ktr::apm::context();
  ASSERT_NE(context, nullptr);
  // Attach would refuse this system, so the host bytes are replaced in the live context
  // afterwards. The route is looked up for each command, which is why the change takes effect.
  // 0x0142 has no route although its neighbours 0x0141 and 0x0143 do.
  std::vector<u8> info = ApmMachine::host_sys_info(0xFE, 0x0142);
  std::copy(info.begin(), info.end(), context->hostSysInfo);
  std::vector<u8> buffer = pattern(30, 0x07);
  // Status 1 arrives only after the 30 + 198 = 228 bytes were placed, so an unsupported system
  // still changes the SMI buffer.
  ASSERT_EQ(APMCommand(buffer.data(), 30), 1);
  std::vector<u8> smi = machine.driver.buffer();
  ASSERT_EQ(smi.size(), 228u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), smi.begin())) << "the command was written";
  EXPECT_FALSE(touched_cmos(machine.port_log()));
  EXPECT_TRUE(apm_ports(machine.port_log()).empty());
}

TEST_F(Attached, CommandThatCannotBePlacedRaisesNothing) {
  // The fault strikes one open only, which lets the second command of this test succeed.
  machine.sim.machine.faults().fail_open(ktr::sim::BaseDriver::kSmiData, ENOENT);
  // The device node does not take APM commands on this machine.
  std::vector<u8> buffer = pattern(10, 0x03);
  EXPECT_EQ(APMCommand(buffer.data(), 10), 9);
  EXPECT_FALSE(touched_cmos(machine.port_log()));
  EXPECT_TRUE(apm_ports(machine.port_log()).empty());
  // A failed command leaves the caller's bytes as they were, so the same buffer can be sent again.
  EXPECT_EQ(buffer, pattern(10, 0x03));
  // The locks were released: the next command runs.
  EXPECT_EQ(APMCommand(buffer.data(), 10), 0);
}

TEST_F(Attached, ShortReplyFallsBackToTheDeviceNode) {
  // 100 bytes would cover the 50-byte command, but the reply is read at the full size of 50 + 198
  // = 248, so this counts as short.
  machine.handler->on_command([](std::vector<u8>& smi) { smi.resize(100, 0x77); });
  std::vector<u8> buffer = pattern(50, 0x04);
  // "smi_data" gives fewer bytes than the command's, and the device node
  // refuses the reply request: the ioctl's failure is the result.
  EXPECT_EQ(APMCommand(buffer.data(), 50), -1);
  EXPECT_EQ(buffer, pattern(50, 0x04));
  // 48 is the node's read function, so the fallback happened on the reply and not on the write.
  EXPECT_EQ(machine.driver.node_functions().back(), 48u);
}

TEST(ApmCommand, WithoutContext) {
  ApmMachine machine;
  std::vector<u8> buffer(198, 0);
  EXPECT_EQ(APMCommand(buffer.data(), 198), -1);
  EXPECT_TRUE(machine.port_log().empty());
}

// The two-byte ID matters for the 0xFE rows, while the other rows pass 0. The port list is the
// exact sequence one command must produce, including the closing read.
struct RouteCase {
  u8 systemId;
  u16 twoByteId;
  bool upperBank;
  u16 raisePort;
  std::vector<PortAccess> apmPorts;
};

// A case prints as its machine: GoogleTest would otherwise dump the record's
// bytes, padding included.
void PrintTo(const RouteCase& c, std::ostream* os) {
  *os << "system " << static_cast<int>(c.systemId) << " id " << c.twoByteId;
}

class Route : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Route, AddressBytesAndRaisePorts) {
  const RouteCase& c = GetParam();
  ApmMachine machine;
  auto bank = c.upperBank ? machine.ports.upper : machine.ports.rtc;
  u8 first = c.upperBank ? 0x38 : 0x70;
  machine.answer_on(bank, first, c.raisePort);
  ASSERT_EQ(machine.attach(c.systemId, c.twoByteId), TRUE);
  // Attach has already raised once through the same route. Without clearing, its accesses would
  // stand in front of the command's and the exact comparison would fail.
  machine.clear_port_log();
  std::vector<u8> buffer(198, 0);
  buffer[0] = 0x11;
  ASSERT_EQ(APMCommand(buffer.data(), 198), 0);
  EXPECT_EQ(machine.handler->raises(), 2) << "the capability query and the command";
  for (u8 i = 0; i < 4; ++i) EXPECT_EQ(bank->byte(first + i), static_cast<u8>(kAddress >> (8 * i)));
  auto other = c.upperBank ? machine.ports.rtc : machine.ports.upper;
  u8 otherFirst = c.upperBank ? 0x70 : 0x38;
  // Zero in the unused bank catches an address written to both banks or to the wrong one.
  for (u8 i = 0; i < 4; ++i) EXPECT_EQ(other->byte(otherFirst + i), 0) << "the other bank stays";
  EXPECT_EQ(apm_ports(machine.port_log()), c.apmPorts);
}

PortAccess in(u16 port, u8 value) { return {port, 1, PortDirection::read, value, ktr::sim::PortPath::instruction}; }

std::vector<RouteCase> route_cases() {
  std::vector<RouteCase> cases;
  for (u8 id : {0xDA, 0xDF, 0xCE}) cases.push_back({id, 0, false, 0xB0, {out(0xB0, 0xA0), in(0xB0, 0xFF)}});
  // These systems keep the address in the upper bank and need a write of 0xFF to 0xB3 before the
  // raise on 0xB2.
  for (u8 id : {0xDE, 0x8E}) {
    cases.push_back({id, 0, true, 0xB2, {out(0xB3, 0xFF), out(0xB2, 0xA0), in(0xB3, 0xFF)}});
  }
  // The 0xFE systems are told apart by their two-byte ID. These three raise on 0xB2 yet read back
  // from 0xB0, unlike the group below, which uses 0xB0 for both.
  for (u16 id : {0x0165, 0x0166, 0x0167}) cases.push_back({0xFE, id, false, 0xB2, {out(0xB2, 0xA0), in(0xB0, 0xFF)}});
  for (u16 id : {0x010B, 0x011C, 0x0124, 0x0134, 0x0135, 0x0141, 0x0143}) {
    cases.push_back({0xFE, id, false, 0xB0, {out(0xB0, 0xA0), in(0xB0, 0xFF)}});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Systems, Route, ::testing::ValuesIn(route_cases()));

TEST(ApmCommand, DeviceNodeCarriesTheCommandWhenSysfsIsMissing) {
  ApmMachine machine({.sysfs = false, .device_node = true, .open_device = true});
  machine.answer_on(machine.ports.rtc, 0x70, 0xB0);
  std::vector<std::vector<u8>> requests;
  machine.driver.on_node_request([&](u32 function, u8* request) {
    // A request has a 20-byte header, with status at 8, function at 12 and parameter length at 16.
    // The parameters follow, so the copy takes 20 plus that length.
    u32 length = load32(std::vector<u8>(request + 16, request + 20), 0);
    requests.emplace_back(request, request + 20 + length);
    // The write function carries the command length at 24 and the command at 28. The fake driver
    // stores it with 198 zero bytes behind, as on the sysfs way, so the firmware handler finds the
    // same layout.
    if (function == 49) {
      u32 commandLength = load32(std::vector<u8>(request + 24, request + 28), 0);
      std::vector<u8> smi(request + 28, request + 28 + commandLength);
      smi.resize(commandLength + 198, 0);
      machine.driver.set_buffer(smi);
      // The address goes back in the first parameter, where the library picks it up for the CMOS
      // bytes.
      for (int i = 0; i < 4; ++i) request[20 + i] = static_cast<u8>(kAddress >> (8 * i));
      return true;
    }
    if (function == 48) {
      // The read function has its length at 20 and expects the reply from 24 on, four bytes
      // earlier than the command in a write.
      u32 replyLength = load32(std::vector<u8>(request + 20, request + 24), 0);
      std::vector<u8> smi = machine.driver.buffer();
      std::copy(smi.begin(), smi.begin() + replyLength, request + 24);
      return true;
    }
    return false;
  });
  machine.handler->on_command([](std::vector<u8>& smi) { smi[1] = 0x42; });
  ASSERT_EQ(machine.attach(0xDA), TRUE);
  // Attach sent its capability query through the node as well, and those requests must not be
  // counted.
  requests.clear();
  ktr::testkit::WipedBlocks wiped;

  std::vector<u8> buffer = pattern(12, 0x21);
  ASSERT_EQ(APMCommand(buffer.data(), 12), 0);
  ASSERT_EQ(requests.size(), 2u);
  // Write: status preset to -1, function 49, parameter length 21, L, command, one spare byte.
  std::vector<u8> write = requests[0];
  // 29 is the 20-byte header, 8 bytes for address and length, and the spare byte. The parameter
  // length leaves out the header: 12 + 9 = 21.
  ASSERT_EQ(write.size(), 12u + 29u);
  EXPECT_EQ(load32(write, 8), 0xFFFFFFFFu);
  EXPECT_EQ(load32(write, 12), 49u);
  EXPECT_EQ(load32(write, 16), 21u);
  EXPECT_EQ(load32(write, 24), 12u);
  EXPECT_TRUE(std::equal(write.begin() + 28, write.begin() + 40, pattern(12, 0x21).begin()));
  EXPECT_EQ(write[40], 0);
  // Read: function 48, parameter length 17, L.
  std::vector<u8> read = requests[1];
  // A read has no address field, so the overhead is 20 + 4 + 1 = 25 and the parameter length is 12
  // + 5 = 17.
  ASSERT_EQ(read.size(), 12u + 25u);
  EXPECT_EQ(load32(read, 8), 0xFFFFFFFFu);
  EXPECT_EQ(load32(read, 12), 48u);
  EXPECT_EQ(load32(read, 16), 17u);
  EXPECT_EQ(load32(read, 20), 12u);
  std::vector<u8> expected = pattern(12, 0x21);
  expected[1] = 0x42;
  EXPECT_EQ(buffer, expected);
  EXPECT_TRUE(wiped.saw(12 + 29));
  EXPECT_TRUE(wiped.saw(12 + 25));
  EXPECT_EQ(wiped.unwiped(), 0u);
}

}  // namespace
