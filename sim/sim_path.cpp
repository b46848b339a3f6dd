/*
 * Splits an absolute path at its slashes into a stack of parts and joins them again, going by the
 * spelling alone.
 */
#include "sim/sim_path.h"

#include <vector>

namespace ktr::sim {

std::optional<std::string> canonical_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    std::string_view part = path.substr(pos, next - pos);
    if (part == "..") {
      // At the root there is nothing to pop and ".." is ignored, so "/../a/./b//" becomes "/a/b".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = next + 1;
  }
  std::string canonical;
  for (std::string_view part : parts) {
    canonical += '/';
    canonical += part;
  }
  return canonical.empty() ? std::string("/") : canonical;
}

}  // namespace ktr::sim
