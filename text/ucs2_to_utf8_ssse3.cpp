// UCS-2 to UTF-8 eight units at a time, for processors with SSSE3.
//
// Runs of ASCII are narrowed sixteen units at a time, and windows of units
// below 0x800 keep or drop each unit's last byte with one shuffle. Any other
// window of eight units without a surrogate gets, for every unit, the three
// bytes its form may use: the first byte of its one-, two- or three-byte
// form, the middle byte of a three-byte form and the last byte of a longer
// form. Each half of the window (four units, twelve candidate bytes) is then
// packed with a shuffle chosen by the units' lengths, so that a one-byte
// unit keeps its first byte, a two-byte unit its first and last and a
// three-byte unit all three. Windows of four surrogate pairs are encoded in
// 32-bit lanes; other windows with surrogates take the careful gear, and the
// last units, too close to the end of the text or of the room for a
// window, go through the scalar engine.
#include "common/cpu_features.h"
#include "text/ssse3_lanes.h"
#include "text/ucs2_utf8_step.h"
#include "text/utf_transcode_engines.h"

namespace {

using namespace ktr::lanes;
using namespace ktr::utf;

constexpr u32 kAsciiRun = 16;
constexpr u32 kWindow = 8;
// Bytes a window may store: two 16-byte stores, the second after the first
// half's form of at most twelve bytes.
constexpr u32 kWindowRoom = 12 + 16;
// Bytes of the forms of a window of four surrogate pairs.
constexpr u32 kPairWindowBytes = 16;

// A half window's candidate bytes sit at 0-3 (first bytes of units 0-3),
// 4-7 (middle bytes) and 8-11 (last bytes). For each key (bit k: unit k
// takes two bytes or more; bit 4 + k: three) the shuffle that gathers the
// form's bytes in order, and their number.
constexpr ShuffleTable kFormPacking = make_shuffle_table([](u32 key, auto keep) {
  for (u32 unit = 0; unit < 4; ++unit) {
    bool twoOrMore = (key >> unit & 1) != 0, three = (key >> (4 + unit) & 1) != 0;
    keep(unit);
    if (three) keep(4 + unit);
    if (twoOrMore || three) keep(8 + unit);
  }
});

// For windows of units below 0x800, each unit's first and last bytes side by
// side (sixteen candidates): for each 8-bit mask of the units that take two
// bytes, the shuffle that drops the last byte of the others, and the length.
constexpr ShuffleTable kShortFormPacking = make_shuffle_table([](u32 mask, auto keep) {
  for (u32 unit = 0; unit < 8; ++unit) {
    keep(2 * unit);
    if (mask >> unit & 1) keep(2 * unit + 1);
  }
});

// All ones in the 16-bit lanes whose unit has none of the bits set.
KTR_SSSE3_TARGET inline __m128i clear_of(__m128i units, u32 bits) {
  return _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(bits))), _mm_setzero_si128());
}
constexpr u32 kAboveOneByte = 0xFF80;
constexpr u32 kAboveTwoBytes = 0xF800;

// The packing keys of the two halves of a window without surrogates.
struct WindowKeys {
  u32 low, high;
};

KTR_SSSE3_TARGET inline WindowKeys keys_of(__m128i units) {
  __m128i one = clear_of(units, kAboveOneByte);
  __m128i upToTwo = clear_of(units, kAboveTwoBytes);
  u32 longer = ~byte_mask(_mm_packs_epi16(one, upToTwo));  // bits 0-7: two or more; 8-15: three
  return {(longer & 0x0F) | (longer >> 4 & 0xF0), (longer >> 4 & 0x0F) | (longer >> 8 & 0xF0)};
}

KTR_SSSE3_TARGET inline bool has_surrogate(__m128i units) {
  __m128i top = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(kAboveTwoBytes)));
  return byte_mask(_mm_cmpeq_epi16(top, _mm_set1_epi16(static_cast<short>(0xD800)))) != 0;
}

// Stores the forms of a window without surrogates at o; returns the end.
KTR_SSSE3_TARGET inline char* encode_window(__m128i units, WindowKeys keys, char* o) {
  const __m128i low6 = _mm_set1_epi16(0x3F);
  const __m128i marker = _mm_set1_epi16(0x80);
  __m128i one = clear_of(units, kAboveOneByte);
  __m128i upToTwo = clear_of(units, kAboveTwoBytes);
  __m128i byTwelve = _mm_or_si128(_mm_srli_epi16(units, 12), _mm_set1_epi16(0xE0));
  __m128i bySix = _mm_srli_epi16(units, 6);
  __m128i first = select(one, units, select(upToTwo, _mm_or_si128(bySix, _mm_set1_epi16(0xC0)), byTwelve));
  __m128i middle = _mm_or_si128(_mm_and_si128(bySix, low6), marker);
  __m128i last = _mm_or_si128(_mm_and_si128(units, low6), marker);
  __m128i firstMiddle = _mm_packus_epi16(first, middle);  // first bytes 0-7, middle bytes 8-15
  __m128i lasts = _mm_packus_epi16(last, last);
  __m128i firstMiddleByHalf = _mm_unpacklo_epi32(firstMiddle, _mm_srli_si128(firstMiddle, 8));
  __m128i lowHalf = _mm_unpacklo_epi64(firstMiddleByHalf, lasts);
  __m128i highHalf = _mm_unpackhi_epi64(firstMiddleByHalf, _mm_slli_si128(lasts, 4));
  store(o, _mm_shuffle_epi8(lowHalf, load(kFormPacking.shuffle[keys.low])));
  o += kFormPacking.length[keys.low];
  store(o, _mm_shuffle_epi8(highHalf, load(kFormPacking.shuffle[keys.high])));
  return o + kFormPacking.length[keys.high];
}

// Stores the forms of a window of units below 0x800 (twoOrMore: bit k for
// unit k above 0x7F) at o; returns the end.
KTR_SSSE3_TARGET inline char* encode_short_window(__m128i units, u32 twoOrMore, char* o) {
  __m128i one = clear_of(units, kAboveOneByte);
  __m128i first = select(one, units, _mm_or_si128(_mm_srli_epi16(units, 6), _mm_set1_epi16(0xC0)));
  __m128i last = _mm_or_si128(_mm_and_si128(units, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
  __m128i pairs = _mm_or_si128(first, _mm_slli_epi16(last, 8));  // first byte, last byte
  store(o, _mm_shuffle_epi8(pairs, load(kShortFormPacking.shuffle[twoOrMore])));
  return o + kShortFormPacking.length[twoOrMore];
}

// A window of four surrogate pairs, each high unit followed by a low one:
// runs of emoji or of historic scripts. Stores their four-byte forms at o;
// false, and nothing stored, for any other window.
KTR_SSSE3_TARGET inline bool encode_pair_window(__m128i units, char* o) {
  // Each 32-bit lane holds one pair, the high unit in its low half.
  __m128i kinds = _mm_and_si128(units, _mm_set1_epi32(static_cast<int>(0xFC00FC00u)));
  if (byte_mask(_mm_cmpeq_epi32(kinds, _mm_set1_epi32(static_cast<int>(0xDC00D800u)))) != 0xFFFF) return false;
  __m128i v = _mm_add_epi32(_mm_or_si128(_mm_slli_epi32(_mm_and_si128(units, _mm_set1_epi32(0x3FF)), 10),
                                         _mm_and_si128(_mm_srli_epi32(units, 16), _mm_set1_epi32(0x3FF))),
                            _mm_set1_epi32(0x10000));
  // The form's four bytes, first byte lowest.
  __m128i form = _mm_or_si128(
      _mm_or_si128(_mm_srli_epi32(v, 18), _mm_and_si128(_mm_srli_epi32(v, 4), _mm_set1_epi32(0x3F00))),
      _mm_or_si128(_mm_and_si128(_mm_slli_epi32(v, 10), _mm_set1_epi32(0x3F0000)),
                   _mm_and_si128(_mm_slli_epi32(v, 24), _mm_set1_epi32(0x3F000000))));
  store(o, _mm_or_si128(form, _mm_set1_epi32(static_cast<int>(0x808080F0u))));
  return true;
}

KTR_SSSE3_TARGET inline bool is_ascii_run(__m128i a, __m128i b) {
  return byte_mask(clear_of(_mm_or_si128(a, b), kAboveOneByte)) == 0xFFFF;
}

KTR_SSSE3_TARGET s32 write_ucs2_as_utf8(const u16* src, u32 units, char* out, u32 room, u32* produced) {
  char* o = out;
  char* const end = out + room;
  u32 i = 0;
  while (units - i >= kWindow && static_cast<u32>(end - o) >= kWindowRoom) {
    __m128i window = load(src + i);
    if (units - i >= kAsciiRun) {
      __m128i next = load(src + i + kWindow);
      if (is_ascii_run(window, next)) {
        store(o, _mm_packus_epi16(window, next));
        o += kAsciiRun;
        i += kAsciiRun;
        continue;
      }
    }
    if (!has_surrogate(window)) {
      WindowKeys keys = keys_of(window);
      if (((keys.low | keys.high) & 0xF0) == 0) {
        o = encode_short_window(window, keys.low | keys.high << 4, o);
      } else {
        o = encode_window(window, keys, o);
      }
      i += kWindow;
      continue;
    }
    if (encode_pair_window(window, o)) {
      o += kPairWindowBytes;
      i += kWindow;
      continue;
    }
    // The careful gear over this window; a pair may end one unit past it.
    for (u32 stop = i + kWindow; i < stop;) {
      if (s32 status = write_ucs2_char(src, units, i, o, end)) return status;
    }
  }
  u32 rest = 0;
  s32 status = ktr::transcode::scalar_ucs2_to_utf8(src + i, units - i, o, static_cast<u32>(end - o), &rest);
  if (status == KTR_SUCCESS) *produced = static_cast<u32>(o - out) + rest;
  return status;
}

KTR_SSSE3_TARGET s32 count_ucs2_as_utf8(const u16* src, u32 units, u32* produced) {
  u32 bytes = 0;
  u32 i = 0;
  while (units - i >= kWindow) {
    __m128i window = load(src + i);
    if (!has_surrogate(window)) {
      WindowKeys keys = keys_of(window);
      bytes += kFormPacking.length[keys.low] + kFormPacking.length[keys.high];
      i += kWindow;
      continue;
    }
    for (u32 stop = i + kWindow; i < stop;) {
      if (s32 status = count_ucs2_char(src, units, i, bytes)) return status;
    }
  }
  u32 rest = 0;
  s32 status = ktr::transcode::scalar_ucs2_to_utf8(src + i, units - i, nullptr, 0, &rest);
  if (status == KTR_SUCCESS) *produced = bytes + rest;
  return status;
}

}  // namespace

namespace ktr::transcode {

s32 ssse3_ucs2_to_utf8(const u16* src, u32 units, char* out, u32 room, u32* produced) {
  return out ? write_ucs2_as_utf8(src, units, out, room, produced) : count_ucs2_as_utf8(src, units, produced);
}

}  // namespace ktr::transcode
