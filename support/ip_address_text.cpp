// Single IPv4 addresses between network-order binary and dotted-quad text.
#include <ktrbas/support/network.h>

#include "support/ip_address_text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

#include <array>
#include <charconv>
#include <cstring>

namespace {

// What the network calls return before the IP support is attached.
constexpr s32 kIPSupportNotAttached = 17;

// Room for the longest text the system parser can still accept once leading
// zeros are gone: four 10-digit numbers and three dots. Anything longer up to
// the first blank cannot be an address.
constexpr size_t kNormalizedMax = 64;

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alnum(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text without its "x" characters and without the leading zeros of each
// octet (a single zero octet stays), so the parser never sees an octal or
// hexadecimal prefix. The parser stops at the first blank and accepts whatever
// follows it, so the copy ends there. False when the result does not fit.
bool normalize_octets(const char* text, std::array<char, kNormalizedMax>& out) {
  size_t n = 0;
  for (const char* p = text; *p != '\0' && !is_ascii_space(*p); ++p) {
    if (*p == 'x') continue;
    bool octetStart = (n == 0 || out[n - 1] == '.');
    if (octetStart && *p == '0') {
      const char* next = p + 1;
      while (*next == 'x') ++next;
      if (is_ascii_alnum(*next)) continue;  // another digit or letter follows
    }
    if (n + 1 >= out.size()) return false;
    out[n++] = *p;
  }
  out[n] = '\0';
  return true;
}

// Texts that name the broadcast address although the parser rejects them
// after normalizing, kept for callers that write the all-ones mask in hex.
bool is_all_ones_text(const char* text) {
  return strcasecmp(text, "255.255.255.255") == 0 || strcasecmp(text, "0xff.0xff.0xff.0xff") == 0;
}

}  // namespace

namespace ktr {

u32 format_dotted_quad(u32 address, char (&text)[kDottedQuadSize]) {
  unsigned char octets[4];
  std::memcpy(octets, &address, sizeof octets);
  char* end = text;
  char* const limit = text + kDottedQuadSize - 1;
  for (size_t i = 0; i < 4; ++i) {
    if (i != 0) *end++ = '.';
    end = std::to_chars(end, limit, octets[i]).ptr;
  }
  *end = '\0';
  return static_cast<u32>(end - text) + 1;
}

bool parse_dotted_quad(const char* text, u32* address) {
  std::array<char, kNormalizedMax> normalized{};
  struct in_addr parsed {};
  // inet_aton tells a failure apart from 255.255.255.255, so a normalized
  // text such as 255.255.255.0255 is read as the address it names.
  if (normalize_octets(text, normalized) && inet_aton(normalized.data(), &parsed) != 0) {
    *address = parsed.s_addr;
    return true;
  }
  if (is_all_ones_text(text)) {
    *address = 0xFFFFFFFFu;
    return true;
  }
  return false;
}

}  // namespace ktr

extern "C" {

s32 IPAddrNetworkToASCII(u32 address, astring* buffer, u32* sizeInOut) {
  if (bGIPSuptInit != TRUE) return kIPSupportNotAttached;
  if (sizeInOut == nullptr) return KTR_INVALID_PARAMETER;
  char text[ktr::kDottedQuadSize];
  u32 needed = ktr::format_dotted_quad(address, text);
  if (buffer == nullptr || *sizeInOut < needed) {
    *sizeInOut = needed;
    return KTR_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, text, needed);
  *sizeInOut = needed;
  return KTR_SUCCESS;
}

s32 IPAddrASCIIToNetwork(const astring* text, u32* addressOut) {
  if (bGIPSuptInit != TRUE) return kIPSupportNotAttached;
  if (text == nullptr || addressOut == nullptr) return KTR_INVALID_PARAMETER;
  return ktr::parse_dotted_quad(text, addressOut) ? KTR_SUCCESS : KTR_FAILED;
}

}  // extern "C"
