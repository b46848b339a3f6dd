// Path spelling of the simulated machine's file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ktr::sim {

// The canonical form of an absolute path: repeated slashes collapsed, "."
// dropped and ".." resolved lexically (never above "/"), no trailing slash.
// Relative or empty paths have no canonical form here: the machine's fixed
// paths are all absolute.
std::optional<std::string> canonical_path(std::string_view path);

}  // namespace ktr::sim
