// SMBIOS on the simulated server: the table discovery's scan of the BIOS
// area, and structure lookups through the request dispatcher on tables of
// 50 and 500 structures. There is no peer: the counters give what a call
// costs in device requests beside its time.
#include <ktrbas/device/dispatcher.h>
#include <ktrbas/firmware/smbios.h>
#include <ktrbas/firmware/tables.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_env.h"
#include "sim/rack_server_profile.h"
#include "testkit/fwsmbios_server.h"
#include "testkit/fwtables_machine.h"
#include "testkit/temp_dir.h"

namespace {

namespace sim = ktr::sim;
using ktr::testkit::SimulatedServer;

// The device requests a lookup sends, counted on the way to the dispatcher.
// Only the checking pass counts; the timed loop calls the dispatcher
// directly.
u32 g_requests = 0;

s32 counting_request(u32 handle, u32 code, void* in, u32 inSize, void* out, u32 outSize, u32* returned, void* reserved) {
  ++g_requests;
  return UHBASDeviceIoControl(handle, code, in, inSize, out, outSize, returned, reserved);
}

class RequestCount {
 public:
  RequestCount() : saved_(pfnUHDeviceIOControlG) {
    g_requests = 0;
    pfnUHDeviceIOControlG = counting_request;
  }
  ~RequestCount() { pfnUHDeviceIOControlG = saved_; }
  RequestCount(const RequestCount&) = delete;
  RequestCount& operator=(const RequestCount&) = delete;
  u32 requests() const { return g_requests; }

 private:
  FERXDeviceIoControlFN saved_;
};

// The whole discovery on the rack server's BIOS area: the 64 KiB window at
// 0xF0000 scanned for the SMBIOS entry point, "$PIR", "$RCI" and the MP
// pointer, the structure table walked for the identity rules.
void attach_case(benchmark::State& state) {
  ktr::testkit::FirmwareMachine m;
  ktr::testkit::TempDir root;
  sim::RackServerProfile server(m.sim.machine, root.path());
  if (SMBIOSAttach() != 0) bench::setup_failed("the rack server's tables were not found");
  const ktr::fw::DiscoveryRecords found = m.records();
  if (found.smbiosInfo.smbiosPresent != TRUE || found.smbiosInfo.numStructs != 22 ||
      found.smbiosInfo.majorVersion != 2 || found.smbiosInfo.minorVersion != 7 ||
      found.smbiosInfo.pciIrqTablePresent != TRUE ||
      found.mpInfo.mpPresent != TRUE) {
    bench::setup_failed("the attach did not find the rack server's SMBIOS table, $PIR and MP table");
  }
  for (auto _ : state) {
    ktr::testkit::reset_discovery();
    benchmark::DoNotOptimize(SMBIOSAttach());
  }
  if (m.records().smbiosInfo.numStructs != found.smbiosInfo.numStructs) {
    bench::setup_failed("a repeated attach found another table");
  }
}

// count structures: count - 1 of a dozen formatted bytes and two strings,
// then the end of the table; the n-th structure (from 1) has handle n - 1.
struct Table {
  std::vector<sim::SmbiosStructure> structures;
  sim::SmbiosTable table;

  explicit Table(u32 count) {
    for (u32 i = 0; i + 1 < count; ++i) {
      structures.push_back(sim::structure(static_cast<u8>(i % 100), static_cast<u16>(i),
                                          std::vector<u8>(12, static_cast<u8>(i)), {"Maker", "Item " + std::to_string(i)}));
    }
    structures.push_back(sim::structure(127, static_cast<u16>(count - 1)));
    for (const auto& s : structures) table.add(s);
  }
  u16 handle(u32 n) const { return structures[n - 1].handle; }
  // The n-th structure's type, and its instance among those of its type.
  u8 type(u32 n) const { return structures[n - 1].type; }
  u16 instance(u32 n) const {
    u16 before = 0;
    for (u32 i = 1; i < n; ++i) before += structures[i - 1].type == type(n) ? 1 : 0;
    return before;
  }
  sim::Bytes bytes(u32 n) const { return structures[n - 1].bytes(); }
};

// A simulated server holding the table, attached: what every lookup case
// starts from.
struct Server {
  Table table;
  SimulatedServer server;
  std::vector<u8> buffer;

  explicit Server(u32 count) : table(count) {
    server.machine.firmware.smbios(table.table);
    if (!server.attach()) bench::setup_failed("the simulated server did not attach");
    buffer.resize(table.table.largest_structure());
  }

  // Fetches the n-th structure by its handle, or by its type and instance;
  // false unless it is that one.
  bool fetch_nth(u32 n, bool byType = false) {
    u16 size = static_cast<u16>(buffer.size());
    s32 status = byType ? SMBIOSGetStruct(&size, buffer.data(), 1, table.type(n), table.instance(n), 0)
                        : SMBIOSGetStruct(&size, buffer.data(), 0, 0, 0, table.handle(n));
    if (status != 0) return false;
    const sim::Bytes want = table.bytes(n);
    return size == want.size() && std::equal(want.begin(), want.end(), buffer.begin());
  }
};

void fail_unless(bool ok, const std::string& what, u32 count, u32 n = 0) {
  if (!ok) bench::setup_failed(what + " (" + std::to_string(count) + " structures, n = " + std::to_string(n) + ")");
}

// SMBIOSGetStruct of the n-th structure, by handle.
void get_struct_case(benchmark::State& state, u32 count, u32 n) {
  Server s(count);
  u32 requests;
  {
    RequestCount counted;
    fail_unless(s.fetch_nth(n), "SMBIOSGetStruct did not return the n-th structure", count, n);
    requests = counted.requests();
  }
  u16 handle = s.table.handle(n);
  for (auto _ : state) {
    u16 size = static_cast<u16>(s.buffer.size());
    benchmark::DoNotOptimize(SMBIOSGetStruct(&size, s.buffer.data(), 0, 0, 0, handle));
    benchmark::ClobberMemory();
  }
  state.counters["requests"] = requests;
}

// Every structure in turn, from the first attach on: SMBIOSGetStruct of the
// first, the second, ... the last, by handle or by type and instance.
void get_each_case(benchmark::State& state, u32 count, bool byType) {
  Server s(count);
  u32 requests;
  {
    RequestCount counted;
    for (u32 n = 1; n <= count; ++n) {
      fail_unless(s.fetch_nth(n, byType), "SMBIOSGetStruct did not return the n-th structure", count, n);
    }
    requests = counted.requests();
  }
  std::vector<u8> types(count);
  std::vector<u16> instances(count);
  for (u32 n = 1; n <= count; ++n) {
    types[n - 1] = s.table.type(n);
    instances[n - 1] = s.table.instance(n);
  }
  for (auto _ : state) {
    for (u32 n = 1; n <= count; ++n) {
      u16 size = static_cast<u16>(s.buffer.size());
      benchmark::DoNotOptimize(byType ? SMBIOSGetStruct(&size, s.buffer.data(), 1, types[n - 1], instances[n - 1], 0)
                                      : SMBIOSGetStruct(&size, s.buffer.data(), 0, 0, 0, s.table.handle(n)));
    }
    benchmark::ClobberMemory();
  }
  state.counters["requests"] = requests;
  state.counters["requests_per_fetch"] = static_cast<double>(requests) / count;
}

// One enumeration, then every structure by its context.
s32 enumerate_and_fetch(Server& s, std::vector<SMBIOSStructCtx>& contexts, u32* listed, u32* fetched, bool check) {
  *listed = static_cast<u32>(contexts.size());
  *fetched = 0;
  s32 status = SMBIOSEnumCtx(contexts.data(), listed, 0, 0);
  if (status != 0) return status;
  for (u32 i = 0; i < *listed; ++i) {
    u16 size = static_cast<u16>(s.buffer.size());
    status = SMBIOSFindStructByCtx(&contexts[i], &size, s.buffer.data());
    if (status != 0) return status;
    if (check) {
      const sim::Bytes want = s.table.bytes(i + 1);
      if (size != want.size() || !std::equal(want.begin(), want.end(), s.buffer.begin())) return -2;
    }
    ++*fetched;
  }
  return 0;
}

void enum_fetch_case(benchmark::State& state, u32 count) {
  Server s(count);
  std::vector<SMBIOSStructCtx> contexts(count);
  u32 listed = 0, fetched = 0, requests;
  {
    RequestCount counted;
    s32 status = enumerate_and_fetch(s, contexts, &listed, &fetched, true);
    fail_unless(status == 0 && listed == count && fetched == count,
                "the enumeration did not list and fetch every structure, status " + std::to_string(status), count);
    requests = counted.requests();
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(enumerate_and_fetch(s, contexts, &listed, &fetched, false));
    benchmark::ClobberMemory();
  }
  fail_unless(listed == count && fetched == count, "a timed enumeration missed structures", count);
  state.counters["requests"] = requests;
  state.counters["requests_per_fetch"] = static_cast<double>(requests) / count;
}

const bool registered = [] {
  bench::add(bench::name("smbios_attach", "ktrbas", "rack_server"), &attach_case);
  for (u32 count : {50u, 400u, 500u}) {
    const std::string table = std::to_string(count);
    for (u32 n : {1u, 10u, 50u, 100u, 500u}) {
      if (n > count || count == 400) continue;
      bench::add(bench::name("smbios_get_struct", "ktrbas", table + "/n" + std::to_string(n)), &get_struct_case, count,
                 n);
    }
    bench::add(bench::name("smbios_get_each", "ktrbas", table), &get_each_case, count, false);
    bench::add(bench::name("smbios_get_each", "ktrbas", table + "/by_type"), &get_each_case, count, true);
    bench::add(bench::name("smbios_enum_fetch", "ktrbas", table), &enum_fetch_case, count);
  }
  return true;
}();

}  // namespace
