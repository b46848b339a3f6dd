#include "oom/sweep_row.h"

namespace ktr::oom {

std::vector<Row> eventlog_rows() { return {}; }

}  // namespace ktr::oom
