// The VPD request through the dispatcher, on simulated PCI functions.
#include <gtest/gtest.h>

#include "sim/pci_bus.h"
#include "testkit/devframe_dispatcher.h"
#include "testkit/devio_pci.h"

namespace {

using ktr::sim::PciFunction;
using ktr::testkit::concat;
using ktr::testkit::DispatcherFixture;
using ktr::testkit::RequestBuffer;
using ktr::testkit::vpd_end;
using ktr::testkit::vpd_large_resource;

class DispatcherVpd : public DispatcherFixture {
 protected:
  void SetUp() override {
    DispatcherFixture::SetUp();
    // The library's own PCI back end, over the simulated bus.
    ktr::test::set_dispatcher_backends(nullptr);
  }
  // A VPD request for bus 6, device 2, function 1 with a limit and room bytes of reply.
  RequestBuffer read_vpd(u32 limit, u32 room) {
    RequestBuffer buf(48 + room, 0xEE);
    buf.set32(12, 0x55);
    buf.bytes[20] = 6;
    buf.bytes[21] = 2;
    buf.bytes[22] = 1;
    buf.set32(24, limit);
    EXPECT_EQ(general(buf, 16), TRUE);
    return buf;
  }
  ktr::sim::PciBus pci{sim.machine.files()};
  PciFunction& nic = pci.add({6, 2, 1}, 0xF2C4, 0x5A21, 0x020000);
};

TEST_F(DispatcherVpd, IdentifierStringAndEndTag) {
  // The string resource takes a tag byte, a two-byte length and five characters, 8 bytes in all;
  // the end tag makes 9, one more than the first limit.
  std::vector<u8> vpd = concat({vpd_large_resource(0x82, "HELLO"), vpd_end()});
  nic.add_capability(0x01, 8);
  nic.add_vpd(vpd, 1);
  RequestBuffer small = read_vpd(8, 64);
  EXPECT_EQ(small.status(), 16) << "nine bytes above a limit of eight";
  EXPECT_EQ(small.get32(24), 8u);
  // A refused read returns the header alone, without part of the VPD.
  EXPECT_EQ(returned, 48u);

  RequestBuffer fits = read_vpd(9, 64);
  EXPECT_EQ(fits.status(), 0);
  EXPECT_EQ(fits.get32(24), 9u) << "the limit field becomes the VPD's length";
  EXPECT_EQ(returned, 48u + 9);
  EXPECT_EQ(std::vector<u8>(fits.bytes.begin() + 48, fits.bytes.begin() + 57), vpd);
  EXPECT_EQ(sim.machine.open_descriptors(), 0u);
}

TEST_F(DispatcherVpd, StatusesOfTheReadPassThrough) {
  RequestBuffer noVpd = read_vpd(64, 64);
  EXPECT_EQ(noVpd.status(), -1) << "a function without the VPD capability";
  pci.remove_proc_file(nic);
  RequestBuffer gone = read_vpd(64, 64);
  EXPECT_NE(gone.status(), 0);
  EXPECT_NE(gone.status(), 0x55);
  EXPECT_EQ(gone.get32(24), 64u) << "the limit field stays";
}

struct Seen {
  // Static members let the back-end lambda store its arguments without capturing anything.
  static inline u8 bus, device, function;
  static inline u32 room, limit;
};

TEST_F(DispatcherVpd, FieldsReachTheBackEnd) {
  backends.pci_vpd_read = [](u8 bus, u8 device, u8 function, u8* reply, u32 room, u32* limit, u32* length) -> s32 {
    Seen::bus = bus;
    Seen::device = device;
    Seen::function = function;
    Seen::room = room;
    Seen::limit = *limit;
    reply[0] = 0x78;
    *limit = 1;
    *length = 1;
    return 0;
  };
  ktr::test::set_dispatcher_backends(&backends);
  RequestBuffer buf = read_vpd(300, 20);
  EXPECT_EQ(buf.status(), 0);
  EXPECT_EQ(Seen::bus, 6);
  EXPECT_EQ(Seen::device, 2);
  EXPECT_EQ(Seen::function, 1);
  EXPECT_EQ(Seen::room, 20u);
  // The limit reaches the back end as sent, although 300 is more than the 20 bytes of room.
  EXPECT_EQ(Seen::limit, 300u);
  EXPECT_EQ(buf.get32(24), 1u);
  EXPECT_EQ(buf.bytes[48], 0x78);
  // The 48-byte header plus the one byte the back end reported in length.
  EXPECT_EQ(returned, 49u);
}

}  // namespace
