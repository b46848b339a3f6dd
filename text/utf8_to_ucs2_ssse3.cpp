// UTF-8 to UCS-2 sixteen bytes at a time, for processors with SSSE3.
//
// A window is the sixteen bytes from the first byte of a character. Its bytes
// that are not continuation bytes (10xxxxxx) are taken as the first bytes of
// its characters, and the window is kept only when that agrees with reading
// the characters one after the other: every two-byte lead followed by one
// continuation byte, every three-byte lead by two, and no continuation byte
// elsewhere. (This decoder takes the bytes after a lead as they are, without
// looking at their top bits; where they all are continuation bytes both
// readings split the text alike, and any other window takes the careful
// gear.) The last character may reach two bytes past the window.
//
// The value of every byte is computed in a 16-bit lane as if the byte began
// a one-, two- or three-byte form, and the lanes of the real first bytes are
// packed to the front with a shuffle from a table. Windows of ASCII are only
// widened. Windows with longer forms take the careful gear, and the last
// bytes, too close to the end of the text or of the room for a window, go
// through the scalar engine.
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

// For each 8-bit mask of 16-bit lanes: the shuffle that moves the selected
// lanes to the front in their order (zeros behind them), and their number.
struct LanePacking {
  u8 shuffle[256][16];
  u8 count[256];
};

constexpr LanePacking make_lane_packing() {
  LanePacking t{};
  for (u32 mask = 0; mask < 256; ++mask) {
    u32 kept = 0;
    for (u32 lane = 0; lane < 8; ++lane) {
      if ((mask >> lane & 1) == 0) continue;
      t.shuffle[mask][2 * kept] = static_cast<u8>(2 * lane);
      t.shuffle[mask][2 * kept + 1] = static_cast<u8>(2 * lane + 1);
      ++kept;
    }
    for (u32 k = 2 * kept; k < 16; ++k) t.shuffle[mask][k] = 0x80;  // a zero byte
    t.count[mask] = static_cast<u8>(kept);
  }
  return t;
}

constexpr LanePacking kLanePacking = make_lane_packing();

// Where the window's characters start (bit k for byte k) and how many bytes
// they take in all; false for a window that the lead bytes alone do not split
// into one- to three-byte forms.
KTR_SSSE3_TARGET inline bool split_window(__m128i bytes, u32& leads, u32& length) {
  // Signed byte comparisons: 0x80 to 0xBF are -128 to -65, 0xC0 to 0xFF -64 to -1.
  u32 high = byte_mask(bytes);
  u32 continuation = byte_mask(_mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xC0))));
  u32 atLeastThree = byte_mask(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xDF)))) & high;
  u32 atLeastFour = byte_mask(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xEF)))) & high;
  u32 atLeastTwo = high & ~continuation;
  // The bytes that the leads claim, up to two past the window.
  u32 claimed = (atLeastTwo << 1) | (atLeastThree << 2);
  if ((claimed & 0xFFFF) != continuation || atLeastFour != 0) return false;
  leads = ~continuation & 0xFFFF;
  length = kWindow + (claimed >> 16 & 1) + (claimed >> 17);  // bit 17 comes with bit 16
  return true;
}

// Eight lanes of values, each as if its byte began a form: lead the byte,
// next and last the payloads of the two bytes after it.
KTR_SSSE3_TARGET inline __m128i decode_lanes(__m128i lead, __m128i next, __m128i last) {
  const __m128i twoOrMore = _mm_cmpgt_epi16(lead, _mm_set1_epi16(0xBF));
  const __m128i three = _mm_cmpgt_epi16(lead, _mm_set1_epi16(0xDF));
  // The lead's payload: five bits of a two-byte lead; of a three-byte one
  // the same mask keeps its four, as its bit 4 is clear.
  __m128i payload = _mm_and_si128(lead, _mm_set1_epi16(0x1F));
  __m128i twoByte = _mm_or_si128(_mm_slli_epi16(payload, 6), next);
  __m128i threeByte = _mm_or_si128(_mm_slli_epi16(twoByte, 6), last);
  return select(twoOrMore, select(three, threeByte, twoByte), lead);
}

// Decodes a window that split_window accepted and stores its characters' units at o.
KTR_SSSE3_TARGET inline u16* decode_window(const u8* p, __m128i bytes, u32 leads, u16* o) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low6 = _mm_set1_epi8(0x3F);
  __m128i next = _mm_and_si128(load(p + 1), low6);
  __m128i last = _mm_and_si128(load(p + 2), low6);
  __m128i low = decode_lanes(_mm_unpacklo_epi8(bytes, zero), _mm_unpacklo_epi8(next, zero), _mm_unpacklo_epi8(last, zero));
  __m128i high = decode_lanes(_mm_unpackhi_epi8(bytes, zero), _mm_unpackhi_epi8(next, zero), _mm_unpackhi_epi8(last, zero));
  u32 first = leads & 0xFF, second = leads >> 8;
  store(o, _mm_shuffle_epi8(low, load(kLanePacking.shuffle[first])));
  o += kLanePacking.count[first];
  store(o, _mm_shuffle_epi8(high, load(kLanePacking.shuffle[second])));
  return o + kLanePacking.count[second];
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
    u32 leads, length;
    if (split_window(window, leads, length)) {
      o = decode_window(src + i, window, leads, o);
      i += length;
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
    } else if (split_window(window, leads, length)) {
      units += kLanePacking.count[leads & 0xFF] + kLanePacking.count[leads >> 8];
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
