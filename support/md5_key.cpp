// The digest key that names cross-process objects: the MD5 digest of a
// string's bytes and its terminating zero, as 32 upper-case hex digits.
#include <cstring>

#include <ktrbas/digest.h>
#include <ktrbas/support/sync.h>

namespace {

constexpr u32 kKeySize = 2 * RFC1321_DIGEST_SIZE + 1;

}  // namespace

extern "C" {

s32 SUPTMiscGetUTF8MD5KeyFromStr(const astring* text, astring* buffer, u32* sizeInOut) {
  if (text == nullptr || buffer == nullptr || sizeInOut == nullptr) return KTR_BAD_ARGUMENT;
  if (*sizeInOut < kKeySize) {
    *sizeInOut = kKeySize;
    return KTR_BUFFER_TOO_SMALL;
  }
  buffer[0] = '\0';
  RFC1321Context context;
  RFC1321Load(&context);
  RFC1321AddMsg(&context, text, static_cast<u32>(std::strlen(text) + 1));
  RFC1321ComputeMsgDigest(&context);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (u32 i = 0; i < RFC1321_DIGEST_SIZE; ++i) {
    buffer[2 * i] = kHex[context.digest[i] >> 4];
    buffer[2 * i + 1] = kHex[context.digest[i] & 0x0F];
  }
  buffer[2 * RFC1321_DIGEST_SIZE] = '\0';
  RFC1321UnLoad(&context);
  *sizeInOut = kKeySize;
  return KTR_SUCCESS;
}

}  // extern "C"
