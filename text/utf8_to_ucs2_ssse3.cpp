// UTF-8 to UCS-2 sixteen bytes at a time, for processors with SSSE3.
//
// A window is the sixteen bytes from the first byte of a character. Its bytes
// that are not continuation bytes (10xxxxxx) are taken as the first bytes of
// its characters, and the window is kept only when that agrees with reading
// the characters one after the other: every two-byte lead followed by one
// continuation byte, every three-byte lead by two, no continuation byte
// elsewhere, the bytes past the window that the last character claims
// continuation bytes too, and no overlong form or encoded surrogate among them
// (leads C0 and C1, E0 before 80 to 9F, ED before A0 to BF). Any other window
// takes the careful gear, which reports the malformed sequence. The last
// character may reach two bytes past the window.
//
// The value of every byte is computed as if the byte began a one-, two- or
// three-byte form, and the units of the real first bytes are packed to the
// front with a shuffle from a table. Windows of ASCII are only widened, and
// windows of four four-byte forms become four surrogate pairs in 32-bit
// lanes. Other windows with longer forms take the careful gear; the last
// bytes, too close to the end of the text or of the room for a window, go
// through the scalar engine. No load reaches past the range.
#include "common/cpu_features.h"
#include "text/ssse3_lanes.h"
#include "text/utf8_ucs2_step.h"
#include "text/utf_transcode_engines.h"

namespace {

using namespace ktr::lanes;
using namespace ktr::utf;

constexpr u32 kWindow = 16;
// Input a window reads: a three-byte form may start at its last byte.
constexpr u32 kWindowReach = kWindow + 2;
// Units a window may store: its two halves of eight lanes are stored whole.
constexpr u32 kWindowUnits = 16;
// Units of a window of four surrogate pairs.
constexpr u32 kPairWindowUnits = 8;

// For each 8-bit mask of 16-bit lanes: the shuffle that moves the selected
// lanes to the front in their order, and its length in bytes.
constexpr ShuffleTable kLanePacking = make_shuffle_table([](u32 mask, auto keep) {
  for (u32 lane = 0; lane < 8; ++lane) {
    if ((mask >> lane & 1) == 0) continue;
    keep(2 * lane);
    keep(2 * lane + 1);
  }
});

// Classes of a window's bytes, bit k for byte k.
struct ByteClasses {
  u32 high;          // 0x80 and above
  u32 continuation;  // 0x80 to 0xBF
  u32 atLeastThree;  // 0xE0 and above
  u32 atLeastFour;   // 0xF0 and above
};

KTR_SSSE3_TARGET inline ByteClasses classes_of(__m128i bytes) {
  // Signed byte comparisons: 0x80 to 0xBF are -128 to -65, 0xC0 to 0xFF -64 to -1.
  u32 high = byte_mask(bytes);
  return {high, byte_mask(_mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xC0)))),
          byte_mask(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xDF)))) & high,
          byte_mask(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xEF)))) & high};
}

// Leads of the window that start an overlong form or an encoded surrogate:
// C0 and C1, E0 before a byte below A0, ED before a byte from A0 up.
KTR_SSSE3_TARGET inline u32 ill_formed_leads(const u8* p, __m128i bytes) {
  // The byte after a lead is a continuation byte (0x80 to 0xBF, as signed
  // bytes -128 to -65) wherever the window is otherwise accepted.
  __m128i lowAfter = _mm_cmplt_epi8(load(p + 1), _mm_set1_epi8(static_cast<char>(0xA0)));
  __m128i twoOverlong = _mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(0xFE))),
                                       _mm_set1_epi8(static_cast<char>(0xC0)));
  __m128i threeOverlong = _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xE0))), lowAfter);
  __m128i surrogate = _mm_andnot_si128(lowAfter, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xED))));
  return byte_mask(_mm_or_si128(twoOverlong, _mm_or_si128(threeOverlong, surrogate)));
}

// Where the window's characters start (bit k for byte k) and how many bytes
// they take in all; false for a window that the lead bytes do not split into
// well-formed one- to three-byte forms.
KTR_SSSE3_TARGET inline bool split_window(const u8* p, __m128i bytes, const ByteClasses& c, u32& leads,
                                          u32& length) {
  u32 atLeastTwo = c.high & ~c.continuation;
  // The bytes that the leads claim, up to two past the window.
  u32 claimed = (atLeastTwo << 1) | (c.atLeastThree << 2);
  if ((claimed & 0xFFFF) != c.continuation || c.atLeastFour != 0) return false;
  if ((claimed & 0x10000) && !is_continuation(p[kWindow])) return false;
  if ((claimed & 0x20000) && !is_continuation(p[kWindow + 1])) return false;
  if (atLeastTwo != 0 && ill_formed_leads(p, bytes) != 0) return false;
  leads = ~c.continuation & 0xFFFF;
  length = kWindow + (claimed >> 16 & 1) + (claimed >> 17);  // bit 17 comes with bit 16
  return true;
}

// A window of four four-byte forms (leads 0xF0 to 0xF7 at bytes 0, 4, 8 and
// 12) whose values all take a surrogate pair: runs of emoji or of historic
// scripts. Stores the eight units at o; false, and nothing stored, for any
// other window.
KTR_SSSE3_TARGET inline bool decode_pair_window(__m128i bytes, const ByteClasses& c, u16* o) {
  if (c.continuation != 0xEEEE || c.atLeastFour != 0x1111) return false;
  u32 fiveOrMore = byte_mask(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xF7)))) & c.high;
  if (fiveOrMore != 0) return false;
  // Each 32-bit lane holds one form, its lead in the low byte.
  __m128i value = _mm_or_si128(
      _mm_or_si128(_mm_slli_epi32(_mm_and_si128(bytes, _mm_set1_epi32(0x07)), 18),
                   _mm_slli_epi32(_mm_and_si128(bytes, _mm_set1_epi32(0x3F00)), 4)),
      _mm_or_si128(_mm_srli_epi32(_mm_and_si128(bytes, _mm_set1_epi32(0x3F0000)), 10),
                   _mm_and_si128(_mm_srli_epi32(bytes, 24), _mm_set1_epi32(0x3F))));
  // Values are below 1 << 21, so signed comparisons serve.
  __m128i supplementary = _mm_and_si128(_mm_cmpgt_epi32(value, _mm_set1_epi32(0xFFFF)),
                                        _mm_cmplt_epi32(value, _mm_set1_epi32(0x110000)));
  if (byte_mask(supplementary) != 0xFFFF) return false;
  __m128i offset = _mm_sub_epi32(value, _mm_set1_epi32(0x10000));
  __m128i highUnit = _mm_or_si128(_mm_srli_epi32(offset, 10), _mm_set1_epi32(0xD800));
  __m128i lowUnit = _mm_or_si128(_mm_and_si128(offset, _mm_set1_epi32(0x3FF)), _mm_set1_epi32(0xDC00));
  store(o, _mm_or_si128(highUnit, _mm_slli_epi32(lowUnit, 16)));
  return true;
}

// Decodes a window that split_window accepted and stores its characters'
// units at o. Every byte is read as if it began a form; its value's low and
// high bytes are built sixteen at a time and interleaved into units, and the
// units of the real first bytes are packed to the front.
KTR_SSSE3_TARGET inline u16* decode_window(const u8* p, __m128i bytes, u32 leads, u16* o) {
  const __m128i low6 = _mm_set1_epi8(0x3F);
  // The payloads of the two bytes after each byte.
  __m128i next = _mm_and_si128(load(p + 1), low6);
  __m128i last = _mm_and_si128(load(p + 2), low6);
  // Signed: 0x80 and above are negative, 0x80 to 0xDF below -32.
  __m128i multi = _mm_cmplt_epi8(bytes, _mm_setzero_si128());
  __m128i two = _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xE0)));
  __m128i three = _mm_andnot_si128(two, multi);
  // The value's low twelve bits are two six-bit groups, upper and lower: a
  // two-byte form's lead payload and next, a three-byte form's next and
  // last (its lead's four bits go to the high byte alone).
  __m128i upper = select(two, _mm_and_si128(bytes, _mm_set1_epi8(0x1F)), next);
  __m128i lower = select(two, next, last);
  // 16-bit shifts whose bits crossing into the other byte are masked off.
  __m128i lowByte = _mm_or_si128(lower, _mm_and_si128(_mm_slli_epi16(upper, 6), _mm_set1_epi8(static_cast<char>(0xC0))));
  __m128i highByte = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(upper, 2), _mm_set1_epi8(0x0F)),
                                  _mm_and_si128(three, _mm_and_si128(_mm_slli_epi16(bytes, 4), _mm_set1_epi8(static_cast<char>(0xF0)))));
  lowByte = select(multi, lowByte, bytes);
  highByte = _mm_and_si128(highByte, multi);
  u32 first = leads & 0xFF, second = leads >> 8;
  store(o, _mm_shuffle_epi8(_mm_unpacklo_epi8(lowByte, highByte), load(kLanePacking.shuffle[first])));
  o += kLanePacking.length[first] / 2;
  store(o, _mm_shuffle_epi8(_mm_unpackhi_epi8(lowByte, highByte), load(kLanePacking.shuffle[second])));
  return o + kLanePacking.length[second] / 2;
}

KTR_SSSE3_TARGET s32 write_utf8_as_ucs2(const u8* src, u32 bytes, u16* out, u32 room, u32* produced) {
  u16* o = out;
  u16* const end = out + room;
  u32 i = 0;
  while (bytes - i >= kWindowReach && static_cast<u32>(end - o) >= kWindowUnits) {
    __m128i window = load(src + i);
    if (byte_mask(window) == 0) {
      const __m128i zero = _mm_setzero_si128();
      store(o, _mm_unpacklo_epi8(window, zero));
      store(o + 8, _mm_unpackhi_epi8(window, zero));
      o += kWindow;
      i += kWindow;
      continue;
    }
    ByteClasses classes = classes_of(window);
    u32 leads, length;
    if (split_window(src + i, window, classes, leads, length)) {
      o = decode_window(src + i, window, leads, o);
      i += length;
      continue;
    }
    if (decode_pair_window(window, classes, o)) {
      o += kPairWindowUnits;
      i += kWindow;
      continue;
    }
    // The careful gear over this window; the window's reach keeps i below bytes.
    for (u32 stop = i + kWindow; i < stop;) {
      if (s32 status = write_utf8_char(src, bytes, i, o, end)) return status;
    }
  }
  u32 rest = 0;
  s32 status = ktr::transcode::scalar_utf8_to_ucs2(reinterpret_cast<const char*>(src + i), bytes - i, o,
                                                   static_cast<u32>(end - o), &rest);
  if (status == KTR_SUCCESS) *produced = static_cast<u32>(o - out) + rest;
  return status;
}

KTR_SSSE3_TARGET s32 count_utf8_as_ucs2(const u8* src, u32 bytes, u32* produced) {
  u32 units = 0;
  u32 i = 0;
  while (bytes - i >= kWindowReach) {
    __m128i window = load(src + i);
    u32 leads, length;
    if (byte_mask(window) == 0) {
      units += kWindow;
      i += kWindow;
    } else if (split_window(src + i, window, classes_of(window), leads, length)) {
      units += (kLanePacking.length[leads & 0xFF] + kLanePacking.length[leads >> 8]) / 2;
      i += length;
    } else {
      for (u32 stop = i + kWindow; i < stop;) {
        if (s32 status = count_utf8_char(src, bytes, i, units)) return status;
      }
    }
  }
  u32 rest = 0;
  s32 status = ktr::transcode::scalar_utf8_to_ucs2(reinterpret_cast<const char*>(src + i), bytes - i, nullptr, 0, &rest);
  if (status == KTR_SUCCESS) *produced = units + rest;
  return status;
}

}  // namespace

namespace ktr::transcode {

bool ssse3_supported() { return cpu_has_ssse3(); }

s32 ssse3_utf8_to_ucs2(const char* src, u32 bytes, u16* out, u32 room, u32* produced) {
  const auto* s = reinterpret_cast<const u8*>(src);
  return out ? write_utf8_as_ucs2(s, bytes, out, room, produced) : count_utf8_as_ucs2(s, bytes, produced);
}

}  // namespace ktr::transcode
