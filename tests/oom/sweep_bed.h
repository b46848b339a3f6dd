// The settings the sweep rows run in.
#pragma once

#include <memory>

#include "oom/sweep_row.h"

namespace ktr::oom {

std::unique_ptr<Bed> make_bed(Setting setting);

}  // namespace ktr::oom
