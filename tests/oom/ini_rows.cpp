#include "oom/sweep_row.h"

namespace ktr::oom {

std::vector<Row> ini_rows() { return {}; }

}  // namespace ktr::oom
