// Byte-wise ordering of the factory's tables, whose keys are all names.
#pragma once

#include <cstring>

namespace ktr {

// Negative, 0 or positive as name orders before, equal to or after key of the record.
inline int compare_names(const char* name, const char* recordName) { return std::strcmp(name, recordName); }

}  // namespace ktr
