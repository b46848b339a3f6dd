// Dotted-quad text of IPv4 addresses, for the network calls that build on it.
#pragma once

#include <ktrbas/types.h>

#include <cstddef>

namespace ktr {

// "255.255.255.255" and its terminator.
inline constexpr size_t kDottedQuadSize = 16;

// The network-order address as dotted-quad text; the text's length plus 1.
u32 format_dotted_quad(u32 address, char (&text)[kDottedQuadSize]);

// Dotted-quad text to a network-order address, every octet read as decimal
// (leading zeros and "x" characters dropped first); false when the text is
// not an address.
bool parse_dotted_quad(const char* text, u32* address);

}  // namespace ktr
