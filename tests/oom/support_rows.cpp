#include "oom/sweep_row.h"

namespace ktr::oom {

std::vector<Row> support_rows() { return {}; }

}  // namespace ktr::oom
