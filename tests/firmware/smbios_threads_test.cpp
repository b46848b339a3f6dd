// Structure lookups of several threads at once on the simulated server,
// while one thread refreshes the cached table information: each call keeps
// its own buffers, so every lookup finds its structure whole.
#include <ktrbas/firmware/smbios.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "device/request_layout.h"
#include "testkit/fwsmbios_server.h"

namespace {

namespace sim = ktr::sim;

// Four reader threads look up structures by handle while a fifth keeps refreshing the cached table
// information. Handle and string both derive from the structure's index, so a reader can tell a
// mixed-up result from its own. Failures go into an atomic counter that is checked once the
// threads are joined.
TEST(SmbiosThreads, LookupsOfSeveralThreadsDoNotDisturbEachOther) {
  ktr::testkit::SimulatedServer server;
  sim::SmbiosTable table;
  for (u16 i = 0; i < 40; ++i) {
    table.add(sim::structure(static_cast<u8>(i % 5), static_cast<u16>(0x2000 + i), std::vector<u8>(8, static_cast<u8>(i)),
                             {"Item " + std::to_string(i)}));
  }
  table.end_of_table();
  server.machine.firmware.smbios(table);
  // Must come before the threads start: a failed assertion returns, and destroying a joinable
  // std::thread ends the program.
  ASSERT_TRUE(server.attach());

  std::atomic<u32> failures{0};
  std::atomic<bool> done{false};
  std::thread refresher([&] {
    while (!done.load()) {
      if (SMBIOSGetTableInfo() != 0) ++failures;
    }
  });
  std::vector<std::thread> readers;
  for (u32 t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      std::vector<u8> buffer(table.largest_structure());
      for (u32 round = 0; round < 25; ++round) {
        // The readers' ranges overlap and wrap: reader 3 starts at index 21 and is back at 0 in
        // round 19.
        u16 handle = static_cast<u16>(0x2000 + (t * 7 + round) % 40);
        u16 size = static_cast<u16>(buffer.size());
        if (SMBIOSGetStruct(&size, buffer.data(), 0, 0, 0, handle) != 0 ||
            ktr::request::load16(buffer.data(), 2) != handle) {
          ++failures;
          continue;
        }
        const char* text = SMBIOSFindString(1, &size, buffer.data());
        if (text == nullptr || std::string(text) != "Item " + std::to_string(handle - 0x2000)) ++failures;
      }
    });
  }
  // Readers are joined first, so refreshing goes on throughout their lookups.
  for (std::thread& reader : readers) reader.join();
  done.store(true);
  refresher.join();
  EXPECT_EQ(failures.load(), 0u);
}

}  // namespace
