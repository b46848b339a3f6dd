// MD5 message digests in the incremental form: load, add, compute, unload.
#include <ktrbas/digest.h>

#include <cstddef>
#include <cstring>

#include "common/little_endian.h"
#include "common/md5_rounds.h"

// Callers read the digest and the state from the context, so its layout is
// part of the interface.
static_assert(sizeof(RFC1321Context) == 108);
static_assert(offsetof(RFC1321Context, bitCountLow) == 0);
static_assert(offsetof(RFC1321Context, bitCountHigh) == 4);
static_assert(offsetof(RFC1321Context, state) == 8);
static_assert(offsetof(RFC1321Context, bufferedBytes) == 24);
static_assert(offsetof(RFC1321Context, digest) == 28);
static_assert(offsetof(RFC1321Context, buffer) == 44);
static_assert(sizeof(RFC1321Context::buffer) == ktr::md5::kBlockSize);

namespace {

using ktr::md5::kBlockSize;
using ktr::md5::transform_blocks;

constexpr size_t kLengthOffset = kBlockSize - 8;  // where the bit count goes in the last block

// The buffered count comes from caller memory; masking it keeps even a
// context that was never loaded from indexing outside its buffer.
size_t buffered(const RFC1321Context* context) { return context->bufferedBytes % kBlockSize; }

void count_bytes(RFC1321Context* context, u32 length) {
  u32 low = context->bitCountLow + (length << 3);
  u32 carry = low < context->bitCountLow ? 1 : 0;
  context->bitCountLow = low;
  context->bitCountHigh += (length >> 29) + carry;
}

}  // namespace

extern "C" {

void RFC1321Load(RFC1321Context* context) {
  if (context == nullptr) return;
  std::memset(context, 0, sizeof *context);
  for (size_t i = 0; i < ktr::md5::kInitialState.size(); ++i) {
    context->state[i] = ktr::md5::kInitialState[i];
  }
}

void RFC1321AddMsg(RFC1321Context* context, const void* data, u32 length) {
  if (context == nullptr || data == nullptr || length == 0) return;
  const u8* bytes = static_cast<const u8*>(data);
  size_t remaining = length;
  size_t used = buffered(context);
  count_bytes(context, length);
  if (used != 0) {
    size_t room = kBlockSize - used;
    if (remaining < room) {
      std::memcpy(context->buffer + used, bytes, remaining);
      context->bufferedBytes = static_cast<u32>(used + remaining);
      return;
    }
    std::memcpy(context->buffer + used, bytes, room);
    transform_blocks(context->state, context->buffer, 1);
    bytes += room;
    remaining -= room;
  }
  // Whole blocks of the caller's data are hashed where they lie.
  size_t blocks = remaining / kBlockSize;
  transform_blocks(context->state, bytes, blocks);
  bytes += blocks * kBlockSize;
  remaining -= blocks * kBlockSize;
  std::memcpy(context->buffer, bytes, remaining);
  context->bufferedBytes = static_cast<u32>(remaining);
}

void RFC1321ComputeMsgDigest(RFC1321Context* context) {
  if (context == nullptr) return;
  size_t used = buffered(context);
  context->buffer[used++] = 0x80;
  if (used > kLengthOffset) {
    std::memset(context->buffer + used, 0, kBlockSize - used);
    transform_blocks(context->state, context->buffer, 1);
    used = 0;
  }
  std::memset(context->buffer + used, 0, kLengthOffset - used);
  ktr::store_le32(context->buffer + kLengthOffset, context->bitCountLow);
  ktr::store_le32(context->buffer + kLengthOffset + 4, context->bitCountHigh);
  transform_blocks(context->state, context->buffer, 1);
  for (size_t i = 0; i < 4; ++i) ktr::store_le32(context->digest + 4 * i, context->state[i]);
  // The tail of the message does not linger in the caller's context.
  std::memset(context->buffer, 0, kBlockSize);
  context->bufferedBytes = 0;
}

void RFC1321UnLoad(RFC1321Context* context) {
  if (context == nullptr) return;
  explicit_bzero(context, sizeof *context);
}

}  // extern "C"
