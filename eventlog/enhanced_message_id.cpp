/*
 * Locates two fixed markers in a description and returns the text between them as a view into the
 * caller's characters.
 */
#include "eventlog/enhanced_message_id.h"

namespace ktr {

bool find_enhanced_message_id(std::string_view description, std::string_view* id) {
  constexpr std::string_view kOpen = "MessageID: ";
  constexpr std::string_view kClose = ", Message:";
  const size_t open = description.find(kOpen);
  const size_t close = description.find(kClose);
  if (open == std::string_view::npos || close == std::string_view::npos) return false;
  const size_t start = open + kOpen.size();
  // Checking the order first keeps the unsigned subtraction from wrapping.
  if (close < start || close - start > kEnhancedMessageIdMax) return false;
  *id = description.substr(start, close - start);
  return true;
}

}  // namespace ktr
