// Allocation-failure injection for tests. Not part of the shipped interface:
// these functions are hidden in the shared library and reached only through
// the static archive the tests link.
#pragma once

#include <ktrbas/types.h>

namespace ktr::test {

// Make the k-th allocation (SMAllocMem, or SMReAllocMem with a non-zero size)
// counted from this call fail; k = 0 turns injection off. Resets the count.
void fail_nth_allocation(u32 k);

// Allocations counted since the last fail_nth_allocation call.
u32 allocations_counted();

// True once the armed failure has been delivered.
bool allocation_failure_delivered();

// Blocks from SMAllocMem and SMReAllocMem not yet given back to SMFreeMem:
// a call that fails cleanly leaves this as it found it.
s32 live_allocations();

// Runs op with the 1st, 2nd, ... allocation failing in turn until an op
// completes without reaching the armed allocation. check(k) runs after each
// failed run. Returns the number of allocations the op makes when none fails.
template <typename Op, typename Check>
u32 sweep_allocation_failures(Op op, Check check) {
  for (u32 k = 1;; ++k) {
    fail_nth_allocation(k);
    op();
    bool delivered = allocation_failure_delivered();
    fail_nth_allocation(0);
    if (!delivered) return k - 1;
    check(k);
  }
}

}  // namespace ktr::test
