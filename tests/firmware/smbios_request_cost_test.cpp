// What structure lookups cost on tables of 50 and 500 structures: one
// request per lookup, whatever the structure's place, and the time it takes
// through the dispatcher on the simulated server (recorded with the test's
// results).
#include <ktrbas/device/dispatcher.h>
#include <ktrbas/firmware/smbios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "testkit/fwsmbios_server.h"

namespace {

using ktr::testkit::SimulatedServer;
namespace sim = ktr::sim;

// Requests seen since the last reset. The test sets it to 0 before each part that it measures.
u32 g_requests = 0;

// Stands in for the library's request function and passes every argument on unchanged, so the
// lookups do their real work while being counted.
s32 counting_request(u32 handle, u32 code, void* in, u32 inSize, void* out, u32 outSize, u32* returned, void* reserved) {
  ++g_requests;
  return UHBASDeviceIoControl(handle, code, in, inSize, out, outSize, returned, reserved);
}

// Adds count - 1 structures and the end of table. The handles are the loop index, and i % 100
// keeps each type below 127, which would end the table early: i = 127 becomes type 27.
sim::SmbiosTable table_of(u32 count) {
  sim::SmbiosTable table;
  for (u32 i = 0; i + 1 < count; ++i) {
    table.add(sim::structure(static_cast<u8>(i % 100), static_cast<u16>(i), std::vector<u8>(12, static_cast<u8>(i)),
                             {"Maker", "Item " + std::to_string(i)}));
  }
  table.end_of_table();
  return table;
}

double microseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

class RequestCost : public ::testing::TestWithParam<u32> {};

TEST_P(RequestCost, OneRequestPerLookup) {
  const u32 count = GetParam();
  SimulatedServer server;
  sim::SmbiosTable table = table_of(count);
  server.machine.firmware.smbios(table);
  ASSERT_TRUE(server.attach());
  pfnUHDeviceIOControlG = counting_request;
  std::vector<u8> buffer(table.largest_structure());

  // The last structure, by handle: one read of the whole table.
  g_requests = 0;
  auto start = std::chrono::steady_clock::now();
  u16 size = static_cast<u16>(buffer.size());
  ASSERT_EQ(SMBIOSGetStruct(&size, buffer.data(), 0, 0, 0, 0xFEFF), 0);
  double nthTime = microseconds_since(start);
  EXPECT_EQ(g_requests, 1u);

  // One enumeration, then every structure by its context.
  g_requests = 0;
  start = std::chrono::steady_clock::now();
  std::vector<SMBIOSStructCtx> contexts(count);
  u32 listed = count;
  ASSERT_EQ(SMBIOSEnumCtx(contexts.data(), &listed, 0, 0), 0);
  for (const SMBIOSStructCtx& context : contexts) {
    size = static_cast<u16>(buffer.size());
    ASSERT_EQ(SMBIOSFindStructByCtx(&context, &size, buffer.data()), 0);
  }
  double enumTime = microseconds_since(start);
  EXPECT_EQ(g_requests, count + 1);

  RecordProperty("structures", static_cast<int>(count));
  RecordProperty("last_structure_requests", 1);
  RecordProperty("last_structure_us", std::to_string(nthTime));
  RecordProperty("enumerate_and_fetch_requests", static_cast<int>(count + 1));
  RecordProperty("enumerate_and_fetch_us", std::to_string(enumTime));
}

INSTANTIATE_TEST_SUITE_P(Tables, RequestCost, ::testing::Values(50u, 500u));

}  // namespace
