#include "support/event_category_name.h"

#include <array>

namespace ktr {

namespace {

constexpr std::array<const char*, 6> kCategoryNames = {
    "Data Engine",
    "Instrumentation Service",
    "Storage Service",
    "VXA Connections Service",
    "Managed Node Framework",
    "Software Version Management",
};

}  // namespace

const char* event_category_name(u16 category) {
  if (category < 1 || category > kCategoryNames.size()) return nullptr;
  // cppcheck-suppress CastIntegerToAddressAtReturn ; the table holds pointers, not integers
  return kCategoryNames[category - 1];
}

}  // namespace ktr
