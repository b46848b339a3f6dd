// The vital product data read over a modelled PCI function: its capability
// list in configuration space and a VPD behind the capability's address and
// data registers.
#include <gtest/gtest.h>

#include <array>

#include "testkit/devframe_dispatcher.h"

namespace {

using ktr::PciAddress;
using ktr::testkit::DispatcherFixture;
using ktr::testkit::RequestBuffer;

// One PCI function with a VPD capability at 0x60 unless a test changes it.
struct VpdFunction {
  static inline std::array<u8, 256> config;
  static inline std::vector<u8> vpd;
  static inline u32 capability;
  static inline u16 pendingAddress;
  static inline bool neverReady;
  static inline s32 vendorReadStatus, openStatus;
  static inline int locks, unlocks, opens, closes;
  static inline char token;

  static void reset() {
    config.fill(0);
    config[0] = 0x28;
    config[1] = 0x10;
    config[6] = 0x10;  // capabilities list
    config[52] = 0x40;
    config[0x40] = 0x01;  // power management, then
    config[0x41] = 0x60;
    config[0x60] = 0x03;  // vital product data
    config[0x61] = 0x00;
    capability = 0x60;
    vpd.assign(0x100, 0);
    pendingAddress = 0;
    neverReady = false;
    vendorReadStatus = openStatus = 0;
    locks = unlocks = opens = closes = 0;
  }
  static s32 read(PciAddress* at, void* buffer) {
    if (at->offset == 0 && at->length == 2 && vendorReadStatus != 0) return vendorReadStatus;
    if (at->offset + at->length > config.size()) return 15;
    std::memcpy(buffer, config.data() + at->offset, at->length);
    return 0;
  }
  static s32 open(PciAddress*, u16 mode, void** opened) {
    EXPECT_EQ(mode, 0) << "opened for reading and writing";
    if (openStatus != 0) return openStatus;  // nothing opened, nothing to close
    ++opens;
    *opened = &token;
    return 0;
  }
  static void close(void* opened) {
    EXPECT_EQ(opened, &token);
    ++closes;
  }
  static s32 read_locked(PciAddress* at, void* opened, void* buffer) {
    EXPECT_EQ(locks, unlocks + 1) << "under the configuration lock";
    if (at->offset == capability + 2 && at->length == 2) {
      u16 flag = static_cast<u16>(pendingAddress | (neverReady ? 0 : 0x8000));
      std::memcpy(buffer, &flag, 2);
      return 0;
    }
    if (at->offset == capability + 4 && at->length == 4) {
      u8 word[4] = {};
      for (u32 i = 0; i < 4; ++i) {
        if (pendingAddress + i < vpd.size()) word[i] = vpd[pendingAddress + i];
      }
      std::memcpy(buffer, word, 4);
      return 0;
    }
    return 17;
  }
  static s32 write_locked(PciAddress* at, void*, const void* buffer) {
    if (at->offset != capability + 2 || at->length != 2) return 17;
    u16 address;
    std::memcpy(&address, buffer, 2);
    EXPECT_EQ(address & 0x8000, 0) << "the flag bit is clear when asking for a word";
    EXPECT_EQ(address % 4, 0) << "words are asked for at multiples of 4";
    pendingAddress = address;
    return 0;
  }
  static void set_vpd(std::initializer_list<u8> bytes) {
    vpd.assign(0x100, 0);
    std::copy(bytes.begin(), bytes.end(), vpd.begin());
  }
};

class DispatcherVpd : public DispatcherFixture {
 protected:
  void SetUp() override {
    DispatcherFixture::SetUp();
    VpdFunction::reset();
    backends.pci_config_read = VpdFunction::read;
    backends.pci_config_open = VpdFunction::open;
    backends.pci_config_close = VpdFunction::close;
    backends.pci_config_lock = [] { return ++VpdFunction::locks, 0; };
    backends.pci_config_unlock = [] { return ++VpdFunction::unlocks, 0; };
    backends.pci_config_read_opened_locked = VpdFunction::read_locked;
    backends.pci_config_write_opened_locked = VpdFunction::write_locked;
  }
  // A VPD read with a limit and room bytes of reply space.
  s32 read_vpd(u32 limit, u32 room, RequestBuffer* out = nullptr) {
    RequestBuffer buf(48 + room);
    buf.bytes[20] = 1;
    buf.bytes[21] = 2;
    buf.bytes[22] = 0;
    buf.set32(24, limit);
    EXPECT_EQ(general(buf, 16), TRUE);
    EXPECT_EQ(VpdFunction::locks, VpdFunction::unlocks);
    EXPECT_EQ(VpdFunction::opens, VpdFunction::closes);
    if (out != nullptr) *out = buf;
    return buf.status();
  }
};

TEST_F(DispatcherVpd, IdentifierStringAndEndTagGiveNineBytes) {
  VpdFunction::set_vpd({0x82, 5, 0, 'H', 'E', 'L', 'L', 'O', 0x78});
  EXPECT_EQ(read_vpd(8, 64), 16) << "the limit is below the total";
  RequestBuffer reply(0);
  EXPECT_EQ(read_vpd(9, 12, &reply), 0);
  EXPECT_EQ(reply.get32(24), 9u) << "the limit field becomes the total";
  EXPECT_EQ(returned, 48u + 9);
  EXPECT_EQ(std::vector<u8>(reply.bytes.begin() + 48, reply.bytes.begin() + 57),
            (std::vector<u8>{0x82, 5, 0, 'H', 'E', 'L', 'L', 'O', 0x78}));
  EXPECT_EQ(VpdFunction::opens, 2);
}

TEST_F(DispatcherVpd, WholeWordsMustFitTheRoom) {
  VpdFunction::set_vpd({0x82, 5, 0, 'H', 'E', 'L', 'L', 'O', 0x78});
  // Nine bytes are read as three words: twelve bytes of room are needed.
  EXPECT_EQ(read_vpd(100, 9), 16);
  EXPECT_EQ(read_vpd(100, 11), 16);
  EXPECT_EQ(read_vpd(100, 12), 0);
}

TEST_F(DispatcherVpd, ResourceWalks) {
  struct Case {
    const char* name;
    std::initializer_list<u8> bytes;
    s32 status;
    u32 total;
  } cases[] = {
      // The end tag at address 5 is read from two words joined.
      {"unaligned end tag", {0x82, 2, 0, 'A', 'B', 0x78}, 0, 6},
      {"read-only and writable data", {0x82, 1, 0, 'X', 0x90, 2, 0, 1, 2, 0x91, 0, 0, 0x78}, 0, 13},
      {"unknown tag", {0x82, 1, 0, 'X', 0x10}, 9, 0},
      {"end tag alone", {0x78}, 0, 1},
      // A length that would wrap a 16-bit address back to 0 ends the walk.
      {"length past the address space", {0x82, 0xFD, 0xFF}, 9, 0},
      {"address beyond 0x7FFF", {0x90, 0xFF, 0x7F}, 9, 0},
  };
  for (const auto& c : cases) {
    VpdFunction::set_vpd(c.bytes);
    RequestBuffer reply(0);
    EXPECT_EQ(read_vpd(64, 64, &reply), c.status) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(reply.get32(24), c.total) << c.name;
      EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), reply.bytes.begin() + 48)) << c.name;
    }
  }
}

TEST_F(DispatcherVpd, CapabilityListChecks) {
  struct Case {
    const char* name;
    std::function<void()> change;
    s32 status;
  } cases[] = {
      {"header type 1", [] { VpdFunction::config[14] = 0x01; }, -1},
      {"multi-function bit is masked off", [] { VpdFunction::config[14] = 0x80; }, 0},
      {"no capabilities list", [] { VpdFunction::config[6] = 0; }, -1},
      {"pointer below 64", [] { VpdFunction::config[52] = 0x3C; }, -1},
      {"pointer not a multiple of 4", [] { VpdFunction::config[52] = 0x42; }, -1},
      {"no VPD, list ends below 64", [] { VpdFunction::config[0x60] = 0x05; }, -1},
      {"next pointer not a multiple of 4", [] { VpdFunction::config[0x41] = 0x61; }, -1},
      {"list that loops",
       [] {
         VpdFunction::config[0x60] = 0x05;
         VpdFunction::config[0x61] = 0x40;
       },
       -1},
  };
  for (const auto& c : cases) {
    VpdFunction::reset();
    VpdFunction::set_vpd({0x78});
    c.change();
    EXPECT_EQ(read_vpd(64, 64), c.status) << c.name;
    if (c.status != 0) {
      EXPECT_EQ(VpdFunction::opens, 0) << c.name;
    }
  }
}

TEST_F(DispatcherVpd, DeviceAndAccessFailures) {
  VpdFunction::config[0] = VpdFunction::config[1] = 0xFF;
  EXPECT_EQ(read_vpd(64, 64), 9) << "no device";
  VpdFunction::reset();
  VpdFunction::vendorReadStatus = 7;
  EXPECT_EQ(read_vpd(64, 64), 7);
  VpdFunction::reset();
  VpdFunction::openStatus = 7;
  EXPECT_EQ(read_vpd(64, 64), 7);
  EXPECT_EQ(VpdFunction::locks, 0);
  VpdFunction::reset();
  VpdFunction::set_vpd({0x78});
  VpdFunction::neverReady = true;
  EXPECT_EQ(read_vpd(64, 64), 3) << "the flag never comes";
  VpdFunction::reset();
  VpdFunction::set_vpd({0x78});
  VpdFunction::capability = 0x64;  // the registers answer at another place: access errors
  EXPECT_EQ(read_vpd(64, 64), 17);
}

TEST_F(DispatcherVpd, OutOfMemoryForTheHeaderGivesMinusOne) {
  VpdFunction::set_vpd({0x78});
  ktr::test::fail_nth_allocation(1);
  s32 status = read_vpd(64, 64);
  ktr::test::fail_nth_allocation(0);
  EXPECT_EQ(status, -1);
}

}  // namespace
