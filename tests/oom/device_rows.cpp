#include "oom/sweep_row.h"

namespace ktr::oom {

std::vector<Row> device_rows() { return {}; }

}  // namespace ktr::oom
