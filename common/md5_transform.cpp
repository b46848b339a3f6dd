// The MD5 compression function, straight-line: the 64 steps of RFC 1321
// in its order of message words and shift amounts.
#include <ktrbas/digest.h>

#include "common/little_endian.h"
#include "common/md5_rounds.h"

namespace ktr::md5 {

// Hashes count whole blocks into state. The caller must have count * 64 readable bytes at blocks;
// padding and the message length are left to RFC1321ComputeMsgDigest. With count 0 nothing is read
// and state keeps its values, which RFC1321AddMsg relies on when fewer than 64 bytes remain.
void transform_blocks(u32 state[4], const u8* blocks, size_t count) {
  u32 a = state[0];
  u32 b = state[1];
  u32 c = state[2];
  u32 d = state[3];
  for (; count != 0; --count, blocks += kBlockSize) {
    // Message words are read straight from the block, which may be unaligned.
    auto word = [blocks](int k) { return load_le32(blocks + 4 * k); };
    // The chaining value from before this block is kept because the 64 steps overwrite all four
    // registers and the sums at the end of the block need it.
    const u32 a0 = a;
    const u32 b0 = b;
    const u32 c0 = c;
    const u32 d0 = d;
    // Round 1.
    a = step<round_f>(a, b, c, d, word(0), 7, kT[0]);
    // The target register moves a, d, c, b and the other three shift along with it, so no values
    // have to be swapped between steps. This step already takes the new a as its second argument:
    // every step depends on the one before, and the order cannot change.
    d = step<round_f>(d, a, b, c, word(1), 12, kT[1]);
    c = step<round_f>(c, d, a, b, word(2), 17, kT[2]);
    b = step<round_f>(b, c, d, a, word(3), 22, kT[3]);
    a = step<round_f>(a, b, c, d, word(4), 7, kT[4]);
    d = step<round_f>(d, a, b, c, word(5), 12, kT[5]);
    c = step<round_f>(c, d, a, b, word(6), 17, kT[6]);
    b = step<round_f>(b, c, d, a, word(7), 22, kT[7]);
    a = step<round_f>(a, b, c, d, word(8), 7, kT[8]);
    d = step<round_f>(d, a, b, c, word(9), 12, kT[9]);
    c = step<round_f>(c, d, a, b, word(10), 17, kT[10]);
    b = step<round_f>(b, c, d, a, word(11), 22, kT[11]);
    a = step<round_f>(a, b, c, d, word(12), 7, kT[12]);
    d = step<round_f>(d, a, b, c, word(13), 12, kT[13]);
    c = step<round_f>(c, d, a, b, word(14), 17, kT[14]);
    b = step<round_f>(b, c, d, a, word(15), 22, kT[15]);
    // Round 2.
    a = step<round_g>(a, b, c, d, word(1), 5, kT[16]);
    // The word index advances by 5 modulo 16 from word 1: 1, 6, 11, then 16 wraps to 0.
    d = step<round_g>(d, a, b, c, word(6), 9, kT[17]);
    c = step<round_g>(c, d, a, b, word(11), 14, kT[18]);
    b = step<round_g>(b, c, d, a, word(0), 20, kT[19]);
    a = step<round_g>(a, b, c, d, word(5), 5, kT[20]);
    d = step<round_g>(d, a, b, c, word(10), 9, kT[21]);
    c = step<round_g>(c, d, a, b, word(15), 14, kT[22]);
    b = step<round_g>(b, c, d, a, word(4), 20, kT[23]);
    a = step<round_g>(a, b, c, d, word(9), 5, kT[24]);
    d = step<round_g>(d, a, b, c, word(14), 9, kT[25]);
    c = step<round_g>(c, d, a, b, word(3), 14, kT[26]);
    b = step<round_g>(b, c, d, a, word(8), 20, kT[27]);
    a = step<round_g>(a, b, c, d, word(13), 5, kT[28]);
    d = step<round_g>(d, a, b, c, word(2), 9, kT[29]);
    c = step<round_g>(c, d, a, b, word(7), 14, kT[30]);
    b = step<round_g>(b, c, d, a, word(12), 20, kT[31]);
    // Round 3.
    a = step<round_h>(a, b, c, d, word(5), 4, kT[32]);
    // Here the index advances by 3 modulo 16 from word 5: 5, 8, 11, 14, then 17 wraps to 1.
    d = step<round_h>(d, a, b, c, word(8), 11, kT[33]);
    c = step<round_h>(c, d, a, b, word(11), 16, kT[34]);
    b = step<round_h>(b, c, d, a, word(14), 23, kT[35]);
    a = step<round_h>(a, b, c, d, word(1), 4, kT[36]);
    d = step<round_h>(d, a, b, c, word(4), 11, kT[37]);
    c = step<round_h>(c, d, a, b, word(7), 16, kT[38]);
    b = step<round_h>(b, c, d, a, word(10), 23, kT[39]);
    a = step<round_h>(a, b, c, d, word(13), 4, kT[40]);
    d = step<round_h>(d, a, b, c, word(0), 11, kT[41]);
    c = step<round_h>(c, d, a, b, word(3), 16, kT[42]);
    b = step<round_h>(b, c, d, a, word(6), 23, kT[43]);
    a = step<round_h>(a, b, c, d, word(9), 4, kT[44]);
    d = step<round_h>(d, a, b, c, word(12), 11, kT[45]);
    c = step<round_h>(c, d, a, b, word(15), 16, kT[46]);
    b = step<round_h>(b, c, d, a, word(2), 23, kT[47]);
    // Round 4.
    a = step<round_i>(a, b, c, d, word(0), 6, kT[48]);
    // Here the index advances by 7 modulo 16 from word 0: 0, 7, 14, then 21 wraps to 5.
    d = step<round_i>(d, a, b, c, word(7), 10, kT[49]);
    c = step<round_i>(c, d, a, b, word(14), 15, kT[50]);
    b = step<round_i>(b, c, d, a, word(5), 21, kT[51]);
    a = step<round_i>(a, b, c, d, word(12), 6, kT[52]);
    d = step<round_i>(d, a, b, c, word(3), 10, kT[53]);
    c = step<round_i>(c, d, a, b, word(10), 15, kT[54]);
    b = step<round_i>(b, c, d, a, word(1), 21, kT[55]);
    a = step<round_i>(a, b, c, d, word(8), 6, kT[56]);
    d = step<round_i>(d, a, b, c, word(15), 10, kT[57]);
    c = step<round_i>(c, d, a, b, word(6), 15, kT[58]);
    b = step<round_i>(b, c, d, a, word(13), 21, kT[59]);
    a = step<round_i>(a, b, c, d, word(4), 6, kT[60]);
    d = step<round_i>(d, a, b, c, word(11), 10, kT[61]);
    c = step<round_i>(c, d, a, b, word(2), 15, kT[62]);
    b = step<round_i>(b, c, d, a, word(9), 21, kT[63]);
    // The sums wrap modulo 2^32 and are the chaining value the next block starts from.
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  // The state is stored once, after the last block; until then the running values live only in the
  // locals.
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

}  // namespace ktr::md5

// Runs one 64-byte block, at any alignment, through the context's state and touches no other
// field. The bit count does not grow, so a digest computed later encodes only the lengths given to
// RFC1321AddMsg. A null argument leaves the context as it was.
extern "C" void RFC1321Transform(RFC1321Context* context, const void* block) {
  if (context == nullptr || block == nullptr) return;
  ktr::md5::transform_blocks(context->state, static_cast<const u8*>(block), 1);
}
