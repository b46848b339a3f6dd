// The service tag as the firmware stores it: plain text, or a first
// character and six 5-bit codes packed into a 32-bit value, with a checksum
// byte at the end.
#include <ktrbas/firmware/identity.h>

namespace {

constexpr u32 kMinimumStoredLength = 6;
constexpr u8 kCompressedFlag = 0x80;
constexpr u32 kPackedCharacters = 6;
constexpr u32 kCodeBits = 5;
constexpr u32 kExpandedCharacters = 7;

// Digits, then the consonants from B to Z, then 0x5B for code 31.
constexpr char kCodeCharacters[33] = "0123456789BCDFGHJKLMNPQRSTVWXYZ[";

u8 byte_sum(const u8* bytes, u32 count) {
  u8 sum = 0;
  for (u32 i = 0; i < count; ++i) sum = static_cast<u8>(sum + bytes[i]);
  return sum;
}

void expand(u8* tag) {
  tag[0] = static_cast<u8>(tag[0] & ~kCompressedFlag);
  u32 packed = (u32{tag[1]} << 24) | (u32{tag[2]} << 16) | (u32{tag[3]} << 8) | tag[4];
  for (u32 i = 0; i < kPackedCharacters; ++i) {
    u32 shift = (kPackedCharacters - 1 - i) * kCodeBits;
    tag[1 + i] = static_cast<u8>(kCodeCharacters[(packed >> shift) & 0x1F]);
  }
  tag[kExpandedCharacters] = byte_sum(tag, kExpandedCharacters);
  tag[kExpandedCharacters + 1] = 0;
}

s32 decode(u8* tag, u32 length, bool sumOverAll) {
  if (tag == nullptr || length < kMinimumStoredLength) return KTR_SHORT_READ;
  bool valid = sumOverAll ? byte_sum(tag, length) == 0 : byte_sum(tag, length - 1) == tag[length - 1];
  if (!valid) return KTR_DATA_ERROR;
  if ((tag[0] & kCompressedFlag) != 0) expand(tag);
  return 0;
}

}  // namespace

extern "C" {

s32 DeccodeServiceTag(u8* tag, u32 length) { return decode(tag, length, false); }

s32 DeccodeServiceTagEx(u8* tag, u32 length) { return decode(tag, length, true); }

booln ValidHostTagString(const u8* text) {
  if (text == nullptr) return FALSE;
  // The length counts modulo 256, as the firmware tools count it.
  u32 length = 0;
  while (text[length] != 0) ++length;
  length %= 256;
  for (u32 i = 0; i < length; ++i) {
    if (text[i] != ' ') return TRUE;
  }
  return FALSE;
}

}  // extern "C"
