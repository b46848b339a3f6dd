// Every allocation of every exported function that allocates, failed in turn:
// the call gives one of its out-of-memory outcomes, frees every block it took,
// leaves files, strings and handles as it found them, and works again once
// memory is back.
//
// The rows live in the *_rows.cpp files beside this one. allocating_exports.py
// (the oom_coverage test) fails when an export that can reach the allocator
// has no row. With KTRBAS_SWEEP_SHOW set, each row prints what its call gives
// with memory enough and with each allocation failing, instead of checking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "oom/sweep_bed.h"
#include "oom/sweep_row.h"
#include "support/alloc_fault.h"

namespace ktr::oom {
namespace {

constexpr u32 kCountOnly = 0xFFFFFFFFu;  // armed, but never reached: counts allocations

u32 g_functions = 0;
u32 g_failures = 0;
u32 g_unallocating = 0;

std::vector<Row> all_rows() {
  std::vector<Row> rows;
  for (auto family : {text_rows, ini_rows, eventlog_rows, support_rows, device_rows, firmware_rows}) {
    for (Row& row : family()) rows.push_back(std::move(row));
  }
  return rows;
}

std::string state_of(const Row& row, Bed& bed) { return row.state ? row.state(bed) : std::string(); }

// One run with the k-th allocation failing (kCountOnly: none); true when the
// armed failure was delivered.
bool run(const Row& row, Bed& bed, u32 k, std::string* outcome, u32* counted) {
  if (row.prepare) row.prepare(bed);
  test::fail_nth_allocation(k);
  *outcome = row.call(bed);
  bool delivered = test::allocation_failure_delivered();
  *counted = test::allocations_counted();
  test::fail_nth_allocation(0);
  return delivered;
}

}  // namespace

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

namespace {

class AllocationSweep : public ::testing::TestWithParam<Row> {};

TEST_P(AllocationSweep, EachAllocationFailsCleanly) {
  const Row& row = GetParam();
  std::unique_ptr<Bed> bed = make_bed(row.setting);
  std::string outcome;
  u32 counted = 0;

  // The first call may fill caches the library keeps; the sweep starts after it.
  run(row, *bed, 0, &outcome, &counted);
  if (std::getenv("KTRBAS_SWEEP_SHOW") != nullptr) {
    // Shows what a row's call gives, for writing its expectations.
    if (row.undo) row.undo(*bed);
    run(row, *bed, kCountOnly, &outcome, &counted);
    if (row.undo) row.undo(*bed);
    std::printf("[ show     ] %s: %u allocations, \"%s\"", row.name, counted, outcome.c_str());
    std::fflush(stdout);
    const u32 total = counted;
    for (u32 k = 1; k <= total; ++k) {
      run(row, *bed, k, &outcome, &counted);
      if (row.undo) row.undo(*bed);
      std::printf(" | %u: \"%s\"", k, outcome.c_str());
    }
    std::printf("\n");
    return;
  }
  ASSERT_EQ(outcome, row.success) << "with memory enough";
  if (row.undo) row.undo(*bed);

  s32 live = test::live_allocations();
  run(row, *bed, kCountOnly, &outcome, &counted);
  ASSERT_EQ(outcome, row.success);
  if (row.undo) row.undo(*bed);
  EXPECT_EQ(test::live_allocations(), live) << "a successful call keeps blocks";
  if (!row.allocates) {
    EXPECT_EQ(counted, 0u) << "a row marked as not allocating allocates";
    ++g_unallocating;
    return;
  }
  ASSERT_GT(counted, 0u) << "the row reaches no allocation";

  u32 failed = 0;
  for (u32 k = 1;; ++k) {
    // Blocks are counted from before prepare to after undo, so that a call
    // that rightly frees or replaces what prepare made is not taken for a leak.
    live = test::live_allocations();
    if (row.prepare) row.prepare(*bed);
    std::string before = state_of(row, *bed);
    test::fail_nth_allocation(k);
    outcome = row.call(*bed);
    bool delivered = test::allocation_failure_delivered();
    test::fail_nth_allocation(0);
    if (!delivered) {
      EXPECT_EQ(outcome, row.success) << "allocation " << k << " was never reached";
      if (row.undo) row.undo(*bed);
      break;
    }
    ++failed;
    SCOPED_TRACE("allocation " + std::to_string(k) + " failed");
    EXPECT_TRUE(std::find(row.failures.begin(), row.failures.end(), outcome) != row.failures.end())
        << "outcome: " << outcome;
    EXPECT_EQ(state_of(row, *bed), before);
    if (row.undo) row.undo(*bed);
    // Fewer blocks is no leak: a failed rebuild may rightly have freed a cache.
    EXPECT_LE(test::live_allocations(), live) << "blocks leaked";
    if (::testing::Test::HasFailure()) break;  // one clear report per row
  }

  // Memory back: the call works again.
  run(row, *bed, 0, &outcome, &counted);
  EXPECT_EQ(outcome, row.success) << "after the sweep";
  if (row.undo) row.undo(*bed);

  ++g_functions;
  g_failures += failed;
  std::printf("[ sweep    ] %s: %u allocations failed in turn\n", row.name, failed);
}

INSTANTIATE_TEST_SUITE_P(Exports, AllocationSweep, ::testing::ValuesIn(all_rows()),
                         [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

class SweepTotals : public ::testing::Environment {
 public:
  void TearDown() override {
    std::printf("[ sweep    ] %u functions swept, %u allocations failed in total; %u rows make no allocation\n",
                g_functions, g_failures, g_unallocating);
  }
};

const auto* const g_totals = ::testing::AddGlobalTestEnvironment(new SweepTotals);

}  // namespace
}  // namespace ktr::oom
