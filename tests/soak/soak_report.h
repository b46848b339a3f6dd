// The end of a run: the checks of everything the workers left, and the
// report of the numbers.
#pragma once

#include "soak/soak_board.h"
#include "soak/soak_ledger.h"
#include "soak/soak_names.h"
#include "soak/soak_options.h"
#include "soak/soak_supervisor.h"

namespace soak {

struct EndState {
  bool own_namespace = false;
  int pool_value = -1;  // the pool semaphore's value once every worker ended
};

// Runs the end checks and prints the report: true when all held.
bool check_and_report(const Options& options, const Layout& layout, const Board& board, const RunRecord& run,
                      Ledger* ledger, EndState* end);

}  // namespace soak
