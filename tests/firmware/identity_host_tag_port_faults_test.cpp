// The tag reads on a machine whose port accesses fail under the CMOS byte
// read: the request still reports success and the byte reads as 0xFF, but a
// tag made of such bytes is a failed read, not a tag of 0xFF characters.
#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/identity.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim/faults.h"
#include "testkit/fwsmbios_server.h"

namespace {

using ktr::sim::Call;
using ktr::sim::Faults;
using ktr::sim::Repeat;
namespace sim = ktr::sim;

const std::string kServiceTag = "7QX4K20";
const std::string kAssetTag = "OWNER-17";

u8 sum(const std::string& text) {
  u8 total = 0;
  for (char c : text) total = static_cast<u8>(total + static_cast<u8>(c));
  return total;
}

// Where the machine keeps its tags.
enum class Layout { legacy, tokens };

// A server of the layout with both tags stored, attached.
struct TagServer {
  explicit TagServer(Layout layout) {
    sim::SmbiosTable table;
    table.add(sim::bios_information("Quon", "A05")).add(sim::system_information("Quon", "Server 65"));
    if (layout == Layout::legacy) {
      server.machine.firmware.system_id_byte(0x6C);
      for (u8 i = 0; i < 7; ++i) server.ports.maker->set_byte(static_cast<u8>(1 + i), 0);
      // Six plain bytes: five characters and their sum.
      for (u8 i = 0; i < 5; ++i) server.ports.maker->set_byte(static_cast<u8>(1 + i), kServiceTag[i]);
      server.ports.maker->set_byte(6, sum(kServiceTag.substr(0, 5)));
      for (u8 i = 0; i < 65; ++i) {
        server.ports.maker->set_byte(static_cast<u8>(7 + i), i < kAssetTag.size() ? kAssetTag[i] : 0);
      }
    } else {
      sim::TokenStructure tokens;
      tokens.index_port = 0x72;
      tokens.data_port = 0x73;
      tokens.tokens = {{0xC003, 0x40, 0, 7}, {0xC000, 0x50, 0, static_cast<u8>(kAssetTag.size() - 1)}};
      table.add(tokens.structure());
      for (u8 i = 0; i < 7; ++i) server.ports.upper->set_byte(static_cast<u8>(0x40 + i), kServiceTag[i]);
      server.ports.upper->set_byte(0x47, sum(kServiceTag));
      for (u8 i = 0; i < kAssetTag.size(); ++i) server.ports.upper->set_byte(static_cast<u8>(0x50 + i), kAssetTag[i]);
    }
    table.end_of_table();
    server.machine.firmware.smbios(table);
    attached = server.attach();
  }
  Faults& faults() { return server.machine.sim.machine.faults(); }

  ktr::testkit::SimulatedServer server;
  bool attached = false;
};

struct Fault {
  const char* name;
  u32 portMode;
  void (*arm)(Faults&);
  bool read;  // the tag still reads
};

const Fault kFaults[] = {
    {"no fault", MIO_PORT_ACCESS_DEV_PORT, [](Faults&) {}, true},
    // The first port read of a byte read is the previous index, which only
    // decides the restore: the tag's bytes are right.
    {"previous index unread", MIO_PORT_ACCESS_DEV_PORT, [](Faults& f) { f.fail(Call::read, "/dev/port", EIO); }, true},
    // The first byte's index read and then its data read fail.
    {"data read failed", MIO_PORT_ACCESS_DEV_PORT,
     [](Faults& f) { f.fail(Call::read, "/dev/port", EIO).fail(Call::read, "/dev/port", EIO); }, false},
    {"data read short", MIO_PORT_ACCESS_DEV_PORT,
     [](Faults& f) { f.short_read("/dev/port", 1).short_read("/dev/port", 0); }, false},
    // Selecting the first byte's offset failed: another byte was read.
    {"offset not selected", MIO_PORT_ACCESS_DEV_PORT, [](Faults& f) { f.fail(Call::write, "/dev/port", EIO); }, false},
    // A kernel in lockdown: "/dev/port" cannot be opened, iopl is refused.
    {"/dev/port refused", MIO_PORT_ACCESS_DEV_PORT,
     [](Faults& f) { f.fail_open("/dev/port", EPERM, Repeat::always); }, false},
    {"iopl refused", MIO_PORT_ACCESS_INSTRUCTIONS, [](Faults& f) { f.refuse_iopl(EPERM, Repeat::always); }, false},
};

TEST(HostTagPortFaults, ATagOfUnreadBytesIsAFailedRead) {
  for (Layout layout : {Layout::legacy, Layout::tokens}) {
    for (const Fault& fault : kFaults) {
      SCOPED_TRACE(std::string(layout == Layout::legacy ? "legacy layout, " : "token layout, ") + fault.name);
      TagServer machine(layout);
      ASSERT_TRUE(machine.attached);
      pMIOCtxData->portAccessMode = fault.portMode;

      u8 service[HOST_TAG_BUFFER_SIZE + 1] = {};
      fault.arm(machine.faults());
      const s32 serviceStatus = HostTagControl(HOST_TAG_READ_SERVICE_TAG, service);
      machine.faults().clear();

      u8 asset[HOST_TAG_BUFFER_SIZE + 1] = {};
      fault.arm(machine.faults());
      const s32 assetStatus = HostTagControl(HOST_TAG_READ_ASSET_TAG, asset);
      machine.faults().clear();

      if (!fault.read) {
        EXPECT_EQ(serviceStatus, -1);
        EXPECT_EQ(assetStatus, -1);
        continue;
      }
      ASSERT_EQ(serviceStatus, 0);
      ASSERT_EQ(assetStatus, 0);
      const std::string serviceText = layout == Layout::legacy ? kServiceTag.substr(0, 5) : kServiceTag;
      EXPECT_EQ(std::string(reinterpret_cast<char*>(service), serviceText.size()), serviceText);
      EXPECT_EQ(service[serviceText.size()], sum(serviceText));
      EXPECT_STREQ(reinterpret_cast<char*>(asset), kAssetTag.c_str());
    }
  }
}

// The failure of one read is not carried into the next: once the ports
// answer again, the tags read as stored.
TEST(HostTagPortFaults, TheNextReadAfterAFailureSucceeds) {
  TagServer machine(Layout::tokens);
  ASSERT_TRUE(machine.attached);
  pMIOCtxData->portAccessMode = MIO_PORT_ACCESS_DEV_PORT;
  u8 asset[HOST_TAG_BUFFER_SIZE + 1] = {};
  machine.faults().fail(Call::read, "/dev/port", EIO, Repeat::always);
  EXPECT_EQ(HostTagControl(HOST_TAG_READ_ASSET_TAG, asset), -1);
  machine.faults().clear();
  std::memset(asset, 0, sizeof asset);
  ASSERT_EQ(HostTagControl(HOST_TAG_READ_ASSET_TAG, asset), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(asset), kAssetTag.c_str());
}

}  // namespace
