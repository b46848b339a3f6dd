// Results of the bounded string functions: the C library's error numbers for
// the same conditions, so callers may compare them with errno values.
#pragma once

#include <cerrno>

namespace ktr::bounded {

inline constexpr int kOk = 0;
inline constexpr int kInvalid = EINVAL;   // a NULL pointer, a zero capacity, a value out of range
inline constexpr int kTooSmall = ERANGE;  // the destination cannot hold the result
inline constexpr int kNoMemory = ENOMEM;
inline constexpr int kCallFailed = -1;    // the underlying library call failed

static_assert(kInvalid == 22 && kTooSmall == 34 && kNoMemory == 12,
              "the bounded functions report these numbers whatever the C library");

// Characters before the terminator, looking at no more than max of them: a
// string that is not terminated within its capacity gives max.
template <typename Char>
size_t bounded_length(const Char* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n] != 0) ++n;
  return n;
}

}  // namespace ktr::bounded
