// The single steps of the MD5 rounds, the constants T[i] and the rotation,
// offered to callers one by one.
#include <ktrbas/digest.h>

#include <bit>

#include "common/md5_rounds.h"

extern "C" {

void RFC1321Step4Round1(u32* a, u32 b, u32 c, u32 d, u32 x, s32 s, u32 t) {
  if (a != nullptr) *a = ktr::md5::step<ktr::md5::round_f>(*a, b, c, d, x, s, t);
}

void RFC1321Step4Round2(u32* a, u32 b, u32 c, u32 d, u32 x, s32 s, u32 t) {
  if (a != nullptr) *a = ktr::md5::step<ktr::md5::round_g>(*a, b, c, d, x, s, t);
}

void RFC1321Step4Round3(u32* a, u32 b, u32 c, u32 d, u32 x, s32 s, u32 t) {
  if (a != nullptr) *a = ktr::md5::step<ktr::md5::round_h>(*a, b, c, d, x, s, t);
}

void RFC1321Step4Round4(u32* a, u32 b, u32 c, u32 d, u32 x, s32 s, u32 t) {
  if (a != nullptr) *a = ktr::md5::step<ktr::md5::round_i>(*a, b, c, d, x, s, t);
}

u32 RFC1321Step4T(u32 i) {
  if (i < 1 || i > ktr::md5::kT.size()) return 0;
  return ktr::md5::kT[i - 1];
}

// std::rotl takes the count modulo 32 and rotates right for a negative one,
// so no count shifts by the word width.
u32 RFC1321Step4RotateLeft(u32 x, s32 n) { return std::rotl(x, n); }

}  // extern "C"
