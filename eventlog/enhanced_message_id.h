// The enhanced message ID a description may carry: the text between the
// first "MessageID: " and the first ", Message:", when it is short enough.
#pragma once

#include <string_view>

namespace ktr {

inline constexpr size_t kEnhancedMessageIdMax = 31;

// True with the ID in *id when the description holds one.
bool find_enhanced_message_id(std::string_view description, std::string_view* id);

}  // namespace ktr
