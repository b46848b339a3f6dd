#include "oom/sweep_row.h"

namespace ktr::oom {

std::vector<Row> firmware_rows() { return {}; }

}  // namespace ktr::oom
