// The names of the event categories the suite's logs record.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// The category's name, or NULL for an unknown category.
const char* event_category_name(u16 category);

}  // namespace ktr
