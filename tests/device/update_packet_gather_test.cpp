// Image packets (sub-function 52): gathered for the platform driver until the
// last one, or handed packet by packet to the older interfaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/update_driver_files.h"
#include "device/update_packet_buffer.h"
#include "sim/update_driver.h"
#include "support/alloc_fault.h"
#include "testkit/sim_machine.h"
#include "testkit/smi_calling_interface.h"
#include "testkit/update_driver_requests.h"

namespace {

namespace ud = ktr::update_driver;
using ktr::sim::Call;
using ktr::sim::UpdateDriver;
using Generation = UpdateDriver::Generation;
using Texts = std::vector<std::string>;

// Options with just the chosen generations of driver files present: platform gathers the packets,
// sysfs has the packet files and proc the oldest files. A packet that one refuses is tried on the
// next in that order.
UpdateDriver::Options only(bool platform, bool sysfs, bool proc) {
  UpdateDriver::Options options;
  options.platform = platform;
  options.sysfs = sysfs;
  options.proc = proc;
  return options;
}

// The packet buffer record exists while the user-mode path is open; these
// tests make it themselves.
class UpdatePacketGather : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ktr::create_update_packet_buffer()); }
  void TearDown() override { ktr::destroy_update_packet_buffer(); }
  // Sends each packet; the statuses.
  std::vector<s32> send_all(const std::vector<std::vector<u8>>& packets) {
    std::vector<s32> statuses;
    for (const auto& packet : packets) {
      auto carrier = ktr::testkit::packet_carrier(packet);
      // 99 is a marker no test expects, so a call that left the status alone shows up in the
      // returned list. The result must be TRUE exactly when the status is 0, and the check is
      // nonfatal so the remaining packets are still sent.
      s32 status = 99;
      s32 result = ktr::testkit::send_carrier(carrier, &status);
      EXPECT_EQ(result, status == 0 ? TRUE : FALSE);
      statuses.push_back(status);
    }
    return statuses;
  }
  // Looked up afresh at each use and valid between SetUp and TearDown. The tests read its size,
  // fill and pointer to see the state between packets.
  static FERXUpdatePacketBuffer& record() { return *ktr::update_packet_buffer(); }
  ktr::testkit::SimMachine sim;
};

TEST_F(UpdatePacketGather, ThreePacketsAreGatheredAndHandedOverAfterTheLast) {
  UpdateDriver driver(sim.machine, only(true, true, true));
  std::vector<u8> image = ktr::testkit::test_image(8000);
  auto packets = ktr::testkit::image_packets(image);
  // 8000 bytes become a header packet and two data packets of 4096 bytes each. The sizes below
  // depend on that: room for 3 * 4096 = 12288, with 2 * 4096 = 8192 filled after two packets.
  ASSERT_EQ(packets.size(), 3u);
  // Must exist before the last packet is sent, as the wipe happens during that call.
  ktr::testkit::WipeWatch wipes;

  EXPECT_EQ(send_all({packets[0], packets[1]}), (std::vector<s32>{0, 0}));
  EXPECT_EQ(record().bufferSize, 12288u);
  EXPECT_EQ(record().bytesFilled, 8192u);
  EXPECT_TRUE(driver.writes().empty()) << "nothing reaches the driver before the last packet";

  EXPECT_EQ(send_all({packets[2]}), std::vector<s32>{0});
  // One hand-over leaves two texts in the type file and a 1 and a 0 in the loading file, so a
  // second hand-over would show as extra entries.
  EXPECT_EQ(driver.writes_to(ud::kImageType), (Texts{"packet", "init"}));
  EXPECT_EQ(driver.writes_to(ud::kPacketSize), Texts{"4096\n"});
  EXPECT_EQ(driver.writes_to(ud::kLoading), (Texts{"1", "0"}));
  auto loads = driver.loads();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].generation, Generation::platform);
  EXPECT_TRUE(loads[0].packetized);
  std::vector<u8> all;
  for (const auto& packet : packets) all.insert(all.end(), packet.begin(), packet.end());
  EXPECT_EQ(loads[0].raw, all) << "the whole packets, headers included";
  EXPECT_TRUE(loads[0].packets.problems.empty());
  // The packets are whole 4096-byte units, so the payload may run on past the image; just its
  // first 8000 bytes are compared.
  EXPECT_EQ(std::vector<u8>(loads[0].packets.payload.begin(), loads[0].packets.payload.begin() + 8000), image);
  EXPECT_EQ(record().pBuffer, nullptr);
  EXPECT_EQ(record().bufferSize, 0u);
  EXPECT_EQ(record().bytesFilled, 0u);
  EXPECT_TRUE(wipes.saw(12288)) << "the gathered image was wiped before it was freed";

  // A stray packet of that transfer finds no buffer: 16 on the platform
  // driver, then it goes on to the older interfaces, which were never told
  // a packet size and refuse it; the last one's status stands.
  auto carrier = ktr::testkit::packet_carrier(packets[1]);
  s32 status = 99;
  EXPECT_EQ(ktr::testkit::send_carrier(carrier, &status), FALSE);
  // 9 is what the oldest files leave. A refusal by the packet files alone ends in 7, as the tests
  // without proc files show.
  EXPECT_EQ(status, 9);
  std::string stray(packets[1].begin(), packets[1].end());
  EXPECT_TRUE(driver.writes_to(ud::kPacketDataSize).empty()) << "only a header packet sets the size";
  EXPECT_EQ(driver.writes_to(ud::kPacketData), Texts{stray});
  EXPECT_EQ(driver.writes_to(ud::kProcRbuData), Texts{stray});
  EXPECT_EQ(driver.writes_to(ud::kLoading).size(), 2u) << "no second load";
  EXPECT_EQ(driver.loads().size(), 1u);
}

TEST_F(UpdatePacketGather, AHeaderPacketDiscardsAnUnfinishedTransfer) {
  UpdateDriver driver(sim.machine, only(true, false, false));
  // 9000 bytes make four packets, of which two are sent, so the buffer is half full when the
  // second header arrives. The sequence numbers 1001 and 1002 tell at the end whose packets were
  // loaded.
  auto first = ktr::testkit::image_packets(ktr::testkit::test_image(9000), 1001);
  auto second = ktr::testkit::image_packets(ktr::testkit::test_image(100, 5), 1002);
  ktr::testkit::WipeWatch wipes;
  send_all({first[0], first[1]});
  EXPECT_EQ(record().bufferSize, 4u * 4096);
  send_all(second);
  // The second transfer needs two packets, 8192 bytes, so a wipe of 16384 can come only from the
  // first one's buffer.
  EXPECT_TRUE(wipes.saw(4 * 4096)) << "the unfinished image was wiped";
  auto loads = driver.loads();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_TRUE(loads[0].packets.problems.empty());
  EXPECT_EQ(loads[0].packets.sequence, 1002u);
  EXPECT_EQ(loads[0].packets.count, 2);
}

TEST_F(UpdatePacketGather, AnOverflowingLastPacketHandsNothingOver) {
  UpdateDriver driver(sim.machine, only(true, true, false));
  auto packets = ktr::testkit::image_packets(ktr::testkit::test_image(100));
  // A header packet that claims a transfer of one packet, then one more.
  std::vector<u8> header = packets[0];
  // Byte 18 of the header packet holds the packet count. Patching it without sealing the packet
  // again makes the model report a problem, while the library goes by the count and hands over
  // after this one packet.
  header[18] = 1;
  send_all({header});  // index 0 of count 1: gathered and handed over at once
  ASSERT_EQ(driver.loads().size(), 1u);
  EXPECT_FALSE(driver.loads()[0].packets.problems.empty()) << "the model checks the sealed count";
  // Taken after the first hand-over, so the comparison below shows only what the second packet
  // adds.
  size_t typeWrites = driver.writes_to(ud::kImageType).size();
  // A packet with no room left: 16, the image is not handed over, and the
  // older packet files get the packet instead.
  auto carrier = ktr::testkit::packet_carrier(packets[1]);
  s32 status = 99;
  EXPECT_EQ(ktr::testkit::send_carrier(carrier, &status), FALSE);
  EXPECT_EQ(status, 7) << "the packet files refused it and there are no oldest files";
  EXPECT_EQ(driver.writes_to(ud::kImageType).size(), typeWrites);
  EXPECT_EQ(driver.writes_to(ud::kLoading).size(), 2u);
  EXPECT_EQ(driver.writes_to(ud::kPacketData).size(), 1u);
}

TEST_F(UpdatePacketGather, PlatformFaultsAtTheLastPacketDiscardTheGatheredImage) {
  struct Case {
    const char* name;
    void (*arm)(ktr::testkit::SimMachine& sim);
    // What the loading file should have received: nothing when the fault comes before the load
    // starts, 1 and 0 when the bytes are refused within it, since the load is closed even then.
    std::vector<std::string> loading;
  } cases[] = {
      {"image_type refuses packet",
       [](auto& s) { s.machine.faults().fail(Call::write, ud::kImageType, EIO); }, {}},
      {"packet_size missing", [](auto& s) { s.machine.files().remove(ud::kPacketSize); }, {}},
      {"packet_size refuses the size", [](auto& s) { s.machine.faults().fail(Call::write, ud::kPacketSize, EIO); },
       {}},
      {"loading never opens", [](auto& s) { s.machine.files().remove(ud::kLoading); }, {}},
      {"class data refuses the bytes", [](auto& s) { s.machine.faults().fail(Call::write, ud::kClassData, EIO); },
       {"1", "0"}},
  };
  auto packets = ktr::testkit::image_packets(ktr::testkit::test_image(5000));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine per case, so a removed file or an armed fault does not carry over to the next.
    ktr::testkit::SimMachine machine;
    UpdateDriver driver(machine.machine, only(true, false, false));
    ktr::testkit::WipeWatch wipes;
    EXPECT_EQ(send_all({packets[0], packets[1]}), (std::vector<s32>{0, 0}));
    // Armed after two packets were gathered, so the fault meets the hand-over at the third and not
    // the gathering.
    c.arm(machine);
    auto carrier = ktr::testkit::packet_carrier(packets[2]);
    s32 status = 99;
    EXPECT_EQ(ktr::testkit::send_carrier(carrier, &status), FALSE);
    EXPECT_EQ(status, 7) << "no older interface to fall back on";
    EXPECT_EQ(driver.writes_to(ud::kLoading), c.loading);
    EXPECT_EQ(record().pBuffer, nullptr);
    EXPECT_EQ(record().bytesFilled, 0u);
    EXPECT_TRUE(wipes.saw(3 * 4096));
    // A load may have been recorded in the case that got as far as writing 1, but it must hold no
    // bytes.
    for (const auto& load : driver.loads()) EXPECT_TRUE(load.raw.empty()) << "no image handed over";
    EXPECT_EQ(machine.machine.open_descriptors(), 0u);
  }
}

TEST_F(UpdatePacketGather, OlderInterfacesTakeEachPacketAsItComes) {
  struct Case {
    const char* name;
    UpdateDriver::Options options;
    const char* sizePath;
    const char* dataPath;
    // What the oldest type file receives. The packet files case keeps the proc files present and
    // expects nothing there, which shows that a packet accepted by one interface is not offered to
    // the next.
    Texts typeTexts;
    Generation generation;
  } cases[] = {
      {"packet files", only(false, true, true), ud::kPacketDataSize, ud::kPacketData, {}, Generation::sysfs},
      {"oldest files", only(false, false, true), ud::kProcRbuDataSize, ud::kProcRbuData, {"packet"},
       Generation::proc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ktr::testkit::SimMachine machine;
    UpdateDriver driver(machine.machine, c.options);
    std::vector<u8> image = ktr::testkit::test_image(9000);
    auto packets = ktr::testkit::image_packets(image);
    EXPECT_EQ(send_all(packets), std::vector<s32>(packets.size(), 0));
    // The size goes out once, with the header packet, though four packets are sent.
    EXPECT_EQ(driver.writes_to(c.sizePath), Texts{"4096\n"});
    EXPECT_EQ(driver.writes_to(ud::kProcImageType), c.typeTexts);
    auto written = driver.writes_to(c.dataPath);
    ASSERT_EQ(written.size(), packets.size());
    for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(written[i], std::string(packets[i].begin(), packets[i].end()));
    auto loads = driver.loads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].generation, c.generation);
    EXPECT_TRUE(loads[0].packets.problems.empty());
    EXPECT_EQ(std::vector<u8>(loads[0].packets.payload.begin(), loads[0].packets.payload.begin() + 9000), image);
  }
}

TEST_F(UpdatePacketGather, FaultsAndShortCarriers) {
  auto packets = ktr::testkit::image_packets(ktr::testkit::test_image(10));
  struct Case {
    const char* name;
    UpdateDriver::Options options;
    void (*arm)(ktr::testkit::SimMachine& sim);
    u32 inSize;  // 0: the whole carrier
    // The expected status. 4139 is 44 + 4095, one byte short of a whole packet behind the
    // carrier's first 44 bytes. Both short cases end in 15 although all three interfaces are there
    // to take the packet.
    s32 status;
  } cases[] = {
      {"carrier short of its packet", only(true, true, true), [](auto&) {}, 4139, 15},
      {"packet header cut off", only(true, true, true), [](auto&) {}, 44 + 31, 15},
      {"no interface", only(false, false, false), [](auto&) {}, 0, 7},
      {"packet size refused", only(false, true, false),
       [](auto& s) { s.machine.faults().fail(Call::write, ud::kPacketDataSize, EIO); }, 0, 7},
      {"oldest data refused", only(false, false, true),
       [](auto& s) { s.machine.faults().fail(Call::write, ud::kProcRbuData, EIO); }, 0, 9},
      {"oldest type refused", only(false, false, true),
       [](auto& s) { s.machine.faults().fail(Call::write, ud::kProcImageType, EIO); }, 0, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ktr::testkit::SimMachine machine;
    UpdateDriver driver(machine.machine, c.options);
    c.arm(machine);
    // The header packet is sent because it is the one that causes the size and type writes which
    // some cases make fail.
    auto carrier = ktr::testkit::packet_carrier(packets[0]);
    s32 status = 99;
    EXPECT_EQ(ktr::testkit::send_carrier(carrier, &status, c.inSize), FALSE);
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(driver.loads().empty());
  }
}

TEST_F(UpdatePacketGather, NoMemoryForTheImageSendsThePacketsToTheOlderFiles) {
  // Without proc files, the status 0 expected below can come only from the packet files.
  UpdateDriver driver(sim.machine, only(true, true, false));
  auto packets = ktr::testkit::image_packets(ktr::testkit::test_image(5000));
  // The first allocation from here on fails, and the 0 afterwards ends the fault before the
  // results are checked.
  ktr::test::fail_nth_allocation(1);
  auto statuses = send_all({packets[0]});
  ktr::test::fail_nth_allocation(0);
  EXPECT_EQ(statuses, std::vector<s32>{0});
  EXPECT_EQ(record().bufferSize, 0u);
  EXPECT_EQ(driver.writes_to(ud::kPacketDataSize), Texts{"4096\n"});
  // Every allocation of a whole transfer failing in turn: nothing leaks and
  // each packet still ends with a status.
  u32 made = ktr::test::sweep_allocation_failures(
      [&] { send_all(packets); },
      [&](u32) { EXPECT_LE(record().bytesFilled, record().bufferSize); });
  // At least one allocation must have been reached, or the sweep would have shown nothing.
  EXPECT_GE(made, 1u);
}

}  // namespace
