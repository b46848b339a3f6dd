// Whole-image writes, resets and read-backs through the three generations of
// the firmware-update driver, with every text the driver's files received.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "device/update_driver_files.h"
#include "sim/update_driver.h"
#include "testkit/sim_machine.h"
#include "testkit/update_driver_requests.h"

namespace {

namespace ud = ktr::update_driver;
using ktr::sim::Call;
using ktr::sim::UpdateDriver;
using ktr::testkit::UpdateRequest;
using Generation = UpdateDriver::Generation;
using Texts = std::vector<std::string>;

// Built from a range and not from a C string, so zero bytes inside an image are kept and the
// comparison covers its full length.
std::string as_text(const std::vector<u8>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Everything written to one file, joined.
std::string joined(const UpdateDriver& driver, const char* path) {
  // How the image is cut into writes is left open. Joining them checks the bytes and their order
  // without fixing the size of a piece.
  std::string all;
  for (const auto& text : driver.writes_to(path)) all += text;
  return all;
}

// The files written, in order, each run of writes to one file counted once.
std::vector<std::string> file_order(const UpdateDriver& driver) {
  // A file returned to after another one is listed again: writes to loading, data, data, loading
  // give three entries, which is how the tests see that the data came between the two loading
  // texts.
  std::vector<std::string> order;
  for (const auto& write : driver.writes()) {
    if (order.empty() || order.back() != write.path) order.push_back(write.path);
  }
  return order;
}

// Chooses which interfaces exist; the remaining options, such as the loading delay, keep their
// defaults and can be changed afterwards.
UpdateDriver::Options only(bool platform, bool sysfs, bool proc) {
  UpdateDriver::Options options;
  options.platform = platform;
  options.sysfs = sysfs;
  options.proc = proc;
  return options;
}

// All three generations are present, and a single load by the newest shows that the older two were
// left alone. The data must lie between the "1" and the "0" on the loading file, which open and
// end the load.
TEST(UpdateImageWrite, PlatformDriverLoadsTheImageThroughTheFirmwareClass) {
  ktr::testkit::SimMachine sim;
  UpdateDriver driver(sim.machine, only(true, true, true));
  std::vector<u8> image = ktr::testkit::test_image(10000);
  UpdateRequest request(1, image);
  ASSERT_EQ(request.send(), TRUE);
  EXPECT_EQ(request.status(), 0);
  EXPECT_EQ(driver.writes_to(ud::kImageType), (Texts{"mono", "init"}));
  EXPECT_EQ(driver.writes_to(ud::kLoading), (Texts{"1", "0"}));
  EXPECT_EQ(joined(driver, ud::kClassData), as_text(image));
  EXPECT_EQ(file_order(driver), (Texts{ud::kImageType, ud::kLoading, ud::kClassData, ud::kLoading}));
  auto loads = driver.loads();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].generation, Generation::platform);
  EXPECT_FALSE(loads[0].packetized);
  EXPECT_EQ(loads[0].raw, image);
  EXPECT_EQ(sim.machine.open_descriptors(), 0u);
}

// Each block has its own machine with one newer generation fewer, until none is left and the
// status is 7. The sysfs files get the decimal size before the data, and the proc files need
// "mono" ahead of both.
TEST(UpdateImageWrite, OlderInterfacesTakeTheImageWhenTheNewerAreMissing) {
  std::vector<u8> image = ktr::testkit::test_image(5000, 3);
  {
    ktr::testkit::SimMachine sim;
    UpdateDriver driver(sim.machine, only(false, true, true));
    UpdateRequest request(1, image);
    ASSERT_EQ(request.send(), TRUE);
    EXPECT_EQ(request.status(), 0);
    EXPECT_EQ(driver.writes_to(ud::kRbuDataSize), Texts{"5000\n"});
    EXPECT_EQ(joined(driver, ud::kRbuData), as_text(image));
    EXPECT_EQ(file_order(driver), (Texts{ud::kRbuDataSize, ud::kRbuData}));
    ASSERT_EQ(driver.loads().size(), 1u);
    EXPECT_EQ(driver.loads()[0].generation, Generation::sysfs);
  }
  {
    ktr::testkit::SimMachine sim;
    UpdateDriver driver(sim.machine, only(false, false, true));
    UpdateRequest request(1, image);
    ASSERT_EQ(request.send(), TRUE);
    EXPECT_EQ(driver.writes_to(ud::kProcImageType), Texts{"mono"});
    EXPECT_EQ(driver.writes_to(ud::kProcRbuDataSize), Texts{"5000\n"});
    EXPECT_EQ(joined(driver, ud::kProcRbuData), as_text(image));
    ASSERT_EQ(driver.loads().size(), 1u);
    EXPECT_EQ(driver.loads()[0].generation, Generation::proc);
  }
  {
    ktr::testkit::SimMachine sim;
    UpdateRequest request(1, image);
    EXPECT_EQ(request.send(), FALSE);
    EXPECT_EQ(request.status(), 7);
  }
}

TEST(UpdateImageWrite, FaultsFallThroughToTheNextGeneration) {
  struct Case {
    const char* name;
    void (*arm)(ktr::testkit::SimMachine& sim);
    // The number of opens of the loading file that fail first. 7 lets the eighth succeed, while 25
    // is beyond the 20 attempts made.
    int loadingDelay;
    Generation taker;
    // Holds only texts that were accepted. In the row where "1" is refused, the "0" still gets
    // through, because an armed fault fails one write and is then used up.
    Texts loadingTexts;
    size_t loads;  // a load the class ended without the bytes counts too
  } cases[] = {
      {"image_type refuses mono", [](auto& s) { s.machine.faults().fail(Call::write, ud::kImageType, EIO); }, 0,
       Generation::sysfs, {}, 1},
      {"loading never appears", [](auto&) {}, 25, Generation::sysfs, {}, 1},
      {"loading appears on the eighth open", [](auto&) {}, 7, Generation::platform, {"1", "0"}, 1},
      {"loading refuses 1", [](auto& s) { s.machine.faults().fail(Call::write, ud::kLoading, EIO); }, 0,
       Generation::sysfs, {"0"}, 1},
      {"class data missing", [](auto& s) { s.machine.files().remove(ud::kClassData); }, 0, Generation::sysfs,
       {"1", "0"}, 2},
      {"class data refuses the bytes", [](auto& s) { s.machine.faults().fail(Call::write, ud::kClassData, EIO); }, 0,
       Generation::sysfs, {"1", "0"}, 2},
      {"rbudatasize missing as well", [](auto& s) {
         // Two files go, so two generations fail in turn. The class load had already been opened
         // with "1" and is ended with "0", which leaves an empty load ahead of the one by the proc
         // files.
         s.machine.files().remove(ud::kClassData);
         s.machine.files().remove(ud::kRbuDataSize);
       }, 0, Generation::proc, {"1", "0"}, 2},
      {"rbudata refuses the bytes", [](auto& s) {
         // Without the image type file the platform interface gives up before it touches the
         // loading file, so no empty load appears and the proc load is the only one.
         s.machine.files().remove(ud::kImageType);
         s.machine.faults().fail(Call::write, ud::kRbuData, EIO);
       }, 0, Generation::proc, {}, 1},
  };
  std::vector<u8> image = ktr::testkit::test_image(3000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ktr::testkit::SimMachine sim;
    UpdateDriver::Options options;
    options.loading_delay = c.loadingDelay;
    UpdateDriver driver(sim.machine, options);
    // Comes after the driver is built, since the files to be removed must exist first.
    c.arm(sim);
    UpdateRequest request(1, image);
    EXPECT_EQ(request.send(), TRUE);
    EXPECT_EQ(request.status(), 0);
    auto loads = driver.loads();
    ASSERT_EQ(loads.size(), c.loads);
    // The load that took the image is the last one; an empty class load, where there is one, comes
    // before it.
    EXPECT_EQ(loads.back().generation, c.taker);
    EXPECT_EQ(loads.back().raw, image);
    // The class load that was ended without data got none of the image.
    if (c.loads == 2) {
      EXPECT_TRUE(loads[0].raw.empty());
    }
    EXPECT_EQ(driver.writes_to(ud::kLoading), c.loadingTexts);
    EXPECT_EQ(sim.machine.open_descriptors(), 0u);
  }
}

TEST(UpdateImageWrite, LoadingIsTriedTwentyTimesWithGrowingPauses) {
  ktr::testkit::SimMachine sim;
  UpdateDriver::Options options = only(true, false, false);
  // Far more than the 20 attempts, so the loading file does not appear in time. With the other
  // generations off, the failure is reported and not covered by a fallback.
  options.loading_delay = 100;
  UpdateDriver driver(sim.machine, options);
  UpdateRequest request(1, ktr::testkit::test_image(16));
  // Twenty failures in groups of five would pause 5 * (1 + 2 + 3 + 4) = 50 ms. Leaving out the
  // last pause of 4 ms gives 46. Only a lower limit is checked, because a sleep may last longer
  // than asked.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(request.send(), FALSE);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(request.status(), 7);
  EXPECT_EQ(driver.loading_opens(), 20);
  // Pauses of 1, 2, 3 and 4 ms after each five failures, none after the last.
  EXPECT_GE(waited, std::chrono::milliseconds(46));
  EXPECT_TRUE(driver.loads().empty());
}

// No generation comes after the proc files, so their own status reaches the caller: 7 for a file
// that cannot be opened, 9 for a refused write. In each row the attempt ends without a load.
TEST(UpdateImageWrite, OldestInterfaceStatuses) {
  struct Case {
    const char* name;
    const char* path;
    bool remove;
    s32 status;
  } cases[] = {
      {"image_type missing", ud::kProcImageType, true, 7},
      {"rbudatasize missing", ud::kProcRbuDataSize, true, 7},
      {"image_type refuses mono", ud::kProcImageType, false, 9},
      {"rbudatasize refuses the size", ud::kProcRbuDataSize, false, 9},
      {"rbudata refuses the bytes", ud::kProcRbuData, false, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ktr::testkit::SimMachine sim;
    UpdateDriver driver(sim.machine, only(false, false, true));
    if (c.remove) {
      sim.machine.files().remove(c.path);
    } else {
      sim.machine.faults().fail(Call::write, c.path, EIO);
    }
    UpdateRequest request(1, ktr::testkit::test_image(100));
    EXPECT_EQ(request.send(), FALSE);
    EXPECT_EQ(request.status(), c.status);
    EXPECT_TRUE(driver.loads().empty());
  }
  ktr::testkit::SimMachine sim;
  UpdateRequest headerOnly(1);
  // This machine has no driver, which alone would give 7. The 15 shows that the size is checked
  // before any file is tried. A reset, by contrast, accepts 44 bytes.
  EXPECT_EQ(headerOnly.send(44, 48), FALSE) << "shorter than the request header";
  EXPECT_EQ(headerOnly.status(), 15);
}

TEST(UpdateImageReset, EachGenerationAndTheTextsItGets) {
  {
    ktr::testkit::SimMachine sim;
    UpdateDriver driver(sim.machine, only(true, true, true));
    UpdateRequest request(3);
    EXPECT_EQ(request.send(44, 44), TRUE);
    EXPECT_EQ(request.status(), 0);
    // The reset changes the type to "packet" and then to "mono". These are its only two writes, so
    // no load is started.
    EXPECT_EQ(driver.writes_to(ud::kImageType), (Texts{"packet", "mono"}));
    EXPECT_EQ(driver.writes().size(), 2u);
  }
  {
    // Only "packetdatasize" takes "0\n".
    ktr::testkit::SimMachine sim;
    UpdateDriver driver(sim.machine, only(false, true, true));
    // The refusal by one of the two sysfs size files does not fail the reset: the other one takes
    // the zero, the status is 0, and the proc files are not reached.
    sim.machine.faults().fail(Call::write, ud::kRbuDataSize, EIO);
    UpdateRequest request(3);
    EXPECT_EQ(request.send(48, 48), TRUE);
    EXPECT_EQ(request.status(), 0);
    EXPECT_EQ(driver.writes_to(ud::kPacketDataSize), Texts{"0\n"});
    EXPECT_TRUE(driver.writes_to(ud::kProcRbuDataSize).empty());
  }
  {
    ktr::testkit::SimMachine sim;
    UpdateDriver driver(sim.machine, only(false, true, true));
    sim.machine.faults().fail(Call::write, ud::kRbuDataSize, EIO);
    sim.machine.faults().fail(Call::write, ud::kPacketDataSize, EIO);
    UpdateRequest request(3);
    EXPECT_EQ(request.send(48, 48), TRUE);
    EXPECT_EQ(driver.writes_to(ud::kProcRbuDataSize), Texts{"0\n"});
    // The faults armed above were used up by the first reset, so they are armed again, this time
    // with the proc file as well. Every interface then refuses, and the status is 9 and not the 7
    // of missing files.
    sim.machine.faults().fail(Call::write, ud::kRbuDataSize, EIO);
    sim.machine.faults().fail(Call::write, ud::kPacketDataSize, EIO);
    sim.machine.faults().fail(Call::write, ud::kProcRbuDataSize, EIO);
    UpdateRequest refused(3);
    EXPECT_EQ(refused.send(48, 48), FALSE);
    EXPECT_EQ(refused.status(), 9);
  }
  {
    ktr::testkit::SimMachine sim;
    UpdateRequest request(3);
    EXPECT_EQ(request.send(48, 48), FALSE);
    EXPECT_EQ(request.status(), 7);
  }
}

// A failed or short read on one interface moves on to the next, so the read error in the platform
// row still ends with 0. Asking for less than the image gives its beginning; asking for 6001 of
// 6000 bytes gives 15, since no interface can fill the request.
TEST(UpdateImageReadBack, FromTheFirstInterfaceThatHoldsTheWholeImage) {
  std::vector<u8> image = ktr::testkit::test_image(6000, 9);
  struct Case {
    const char* name;
    UpdateDriver::Options options;
    void (*arm)(ktr::testkit::SimMachine& sim);
    u32 room;
    s32 status;
  } cases[] = {
      {"platform driver", only(true, true, true), [](auto&) {}, 6000, 0},
      {"part of the image", only(true, false, false), [](auto&) {}, 100, 0},
      {"platform read short", only(true, true, true),
       [](auto& s) { s.machine.faults().fail(Call::read, ud::kLoadedData, EIO); }, 6000, 0},
      {"older monolithic files", only(false, true, true), [](auto&) {}, 6000, 0},
      {"oldest files", only(false, false, true), [](auto&) {}, 6000, 0},
      {"more than the driver holds", only(true, true, true), [](auto&) {}, 6001, 15},
      {"nothing there", only(false, false, false), [](auto&) {}, 6000, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ktr::testkit::SimMachine sim;
    UpdateDriver driver(sim.machine, c.options);
    // Puts the image in place without a write request, so the check below that nothing was written
    // covers the read-back alone.
    driver.set_loaded_image(image);
    c.arm(sim);
    UpdateRequest request(4, {}, c.room);
    // The 44 bytes of input are enough for a read-back, but the output has to hold the 48-byte
    // header in front of the data.
    EXPECT_EQ(request.send(44, 48 + c.room), c.status == 0 ? TRUE : FALSE);
    EXPECT_EQ(request.status(), c.status);
    if (c.status == 0) {
      EXPECT_EQ(std::vector<u8>(request.bytes.begin() + 48, request.bytes.end()),
                std::vector<u8>(image.begin(), image.begin() + c.room));
    }
    EXPECT_TRUE(driver.writes().empty()) << "a read-back writes nothing";
  }
  ktr::testkit::SimMachine sim;
  UpdateRequest noRoom(4);
  // No driver exists on this machine either, so 16 in place of 7 shows that the room for the reply
  // is checked before the files.
  EXPECT_EQ(noRoom.send(44, 44), FALSE);
  EXPECT_EQ(noRoom.status(), 16);
}

TEST(UpdateImageReadBack, AShortMonolithicReadSkipsThePacketFiles) {
  struct Case {
    const char* name;
    void (*arm)(ktr::testkit::SimMachine& sim);
    s32 status;
  } cases[] = {
      // Short on "rbudata": straight to the oldest files, which are short too.
      {"rbudata short", [](auto& s) { s.machine.faults().fail(Call::read, ud::kRbuData, EIO); }, 15},
      // A size that does not parse: the packet files are asked, and hold it.
      {"rbudatasize unparsable", [](auto& s) { s.machine.faults().fail(Call::read, ud::kRbuDataSize, EIO); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ktr::testkit::SimMachine sim;
    UpdateDriver driver(sim.machine, only(false, true, true));
    // The packet files hold a transfer of 4096-byte packets; the
    // monolithic files an image of the same length.
    auto packets = ktr::testkit::image_packets(ktr::testkit::test_image(10));
    for (auto& packet : packets) {
      auto carrier = ktr::testkit::packet_carrier(packet);
      s32 status = -1;
      ASSERT_EQ(ktr::testkit::send_carrier(carrier, &status), TRUE);
    }
    std::vector<u8> mono = ktr::testkit::test_image(8192, 1);
    UpdateRequest write(1, mono);
    ASSERT_EQ(write.send(), TRUE);
    sim.machine.files().remove(ud::kProcRbuData);
    // Five bytes cannot fill a request for 8192, so the proc files cannot satisfy the read-back
    // and hide which way it went.
    sim.machine.files().add_bytes(ud::kProcRbuData, "short");
    // Armed after both transfers, so that the failing read is the one made by the read-back.
    c.arm(sim);
    UpdateRequest request(4, {}, 8192);
    EXPECT_EQ(request.send(44, 48 + 8192), c.status == 0 ? TRUE : FALSE);
    EXPECT_EQ(request.status(), c.status);
    if (c.status == 0) {
      // Finding the first packet here, and not the start of the monolithic image, proves that the
      // data came from the packet files.
      EXPECT_EQ(std::vector<u8>(request.bytes.begin() + 48, request.bytes.begin() + 48 + 4096), packets[0]);
    }
  }
}

// A size of 0 counts as no monolithic image, just like one that does not parse. The proc files are
// switched off, so the packet files alone can answer.
TEST(UpdateImageReadBack, AnEmptyOlderSizeFileSendsItToThePacketFiles) {
  ktr::testkit::SimMachine sim;
  UpdateDriver driver(sim.machine, only(false, true, false));
  // A packet transfer leaves its packets in "packetdata"; "rbudatasize" is 0.
  std::vector<u8> image = ktr::testkit::test_image(100);
  auto packets = ktr::testkit::image_packets(image);
  for (auto& packet : packets) {
    auto carrier = ktr::testkit::packet_carrier(packet);
    s32 status = -1;
    ASSERT_EQ(ktr::testkit::send_carrier(carrier, &status), TRUE);
  }
  UpdateRequest request(4, {}, 8192);
  EXPECT_EQ(request.send(44, 48 + 8192), TRUE);
  EXPECT_EQ(request.status(), 0);
  // The packets come back whole and one after the other, including the bytes that are not image:
  // 100 bytes of image make two packets, which fill the 8192 bytes exactly.
  EXPECT_EQ(std::vector<u8>(request.bytes.begin() + 48, request.bytes.begin() + 48 + 4096), packets[0]);
  EXPECT_EQ(std::vector<u8>(request.bytes.begin() + 48 + 4096, request.bytes.end()), packets[1]);
}

}  // namespace
