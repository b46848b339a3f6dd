// Differential testing of the conversion engines: both engines on the same
// range, placed at every offset within a 16-byte block in a heap block that
// ends where the range does, into destinations of exactly their room, so
// that under AddressSanitizer a read past the range or a write past the room
// fails the run; and the random and malformed text the tests feed them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "testkit/unicode_text.h"
#include "text/utf_transcode_engines.h"

// Skips a test of the vector engines on a processor without them.
#define REQUIRE_VECTOR_ENGINE() \
  if (!ktr::transcode::ssse3_supported()) GTEST_SKIP() << "the processor has no SSSE3"

namespace ktr::testkit {

constexpr u32 kUntouched = 0xFEEDF00Du;
constexpr u32 kBlock = 16;

// A heap block of exactly the bytes asked for, starting on a 16-byte boundary.
struct AlignedDelete {
  void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{kBlock}); }
};
using Block = std::unique_ptr<unsigned char[], AlignedDelete>;

inline Block block_of(size_t bytes) {
  return Block(static_cast<unsigned char*>(::operator new[](bytes, std::align_val_t{kBlock})));
}

// The text at offset bytes from a 16-byte boundary, in a block that ends
// where the text does.
template <typename Unit>
class PlacedText {
 public:
  PlacedText(const std::basic_string<Unit>& text, u32 offset)
      : block_(block_of(offset + text.size() * sizeof(Unit))), offset_(offset) {
    std::memcpy(block_.get() + offset, text.data(), text.size() * sizeof(Unit));
  }
  const Unit* data() const { return reinterpret_cast<const Unit*>(block_.get() + offset_); }

 private:
  Block block_;
  u32 offset_;
};

struct Result {
  s32 status;
  u32 produced;
  std::string bytes;  // the result's bytes, after a success with a buffer

  bool operator==(const Result&) const = default;
};

template <typename In, typename Out>
using EngineCall = s32 (*)(const In*, u32, Out*, u32, u32*);

// One conversion; without a buffer when room is kNoBuffer, else into a block
// of exactly room units.
constexpr u32 kNoBuffer = ~0u;

template <typename In, typename Out>
Result convert(EngineCall<In, Out> engine, const In* src, u32 count, u32 room) {
  u32 produced = kUntouched;
  if (room == kNoBuffer) return {engine(src, count, nullptr, 0, &produced), produced, {}};
  Block out = block_of(sizeof(Out) * static_cast<size_t>(room));
  s32 status = engine(src, count, reinterpret_cast<Out*>(out.get()), room, &produced);
  Result r{status, produced, {}};
  if (status == KTR_SUCCESS && produced <= room) r.bytes.assign(reinterpret_cast<const char*>(out.get()), sizeof(Out) * produced);
  return r;
}

inline std::string describe(const Result& r) {
  return "status " + std::to_string(r.status) + ", produced " + std::to_string(r.produced) + ", bytes " +
         hex_bytes(r.bytes.data(), r.bytes.size());
}

// Both engines on the text at every offset within a block: without a buffer,
// with room for the whole result and more, and with rooms that cut it (every
// room at one offset, chosen by the text's length; a few at the others).
template <typename In, typename Out>
::testing::AssertionResult engines_agree(EngineCall<In, Out> scalar, EngineCall<In, Out> vector,
                                         const std::basic_string<In>& text) {
  const u32 count = static_cast<u32>(text.size());
  const u32 fullOffset = count * sizeof(In) % kBlock;
  for (u32 offset = 0; offset < kBlock; offset += sizeof(In)) {
    PlacedText<In> placed(text, offset);
    Result query = convert(scalar, placed.data(), count, kNoBuffer);
    u32 need = query.status == KTR_SUCCESS ? query.produced : 3 * count;
    std::vector<u32> rooms = {kNoBuffer, need, need + 1, need + kBlock, need / 2, need > 0 ? need - 1 : 0};
    if (offset == fullOffset)
      for (u32 room = 0; room <= need + 1; ++room) rooms.push_back(room);
    for (u32 room : rooms) {
      Result want = convert(scalar, placed.data(), count, room);
      Result got = convert(vector, placed.data(), count, room);
      if (got != want) {
        return ::testing::AssertionFailure()
               << "input " << hex_bytes(text.data(), text.size() * sizeof(In)) << " at offset " << offset << ", room "
               << (room == kNoBuffer ? std::string("none") : std::to_string(room)) << ": scalar "
               << describe(want) << "; vector " << describe(got);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult engines_agree_to_ucs2(const std::string& text) {
  return engines_agree(ktr::transcode::scalar_utf8_to_ucs2, ktr::transcode::ssse3_utf8_to_ucs2, text);
}

inline ::testing::AssertionResult engines_agree_to_utf8(const std::u16string& text) {
  auto scalar = [](const char16_t* s, u32 n, char* o, u32 r, u32* p) {
    return ktr::transcode::scalar_ucs2_to_utf8(reinterpret_cast<const u16*>(s), n, o, r, p);
  };
  auto vector = [](const char16_t* s, u32 n, char* o, u32 r, u32* p) {
    return ktr::transcode::ssse3_ucs2_to_utf8(reinterpret_cast<const u16*>(s), n, o, r, p);
  };
  return engines_agree<char16_t, char>(scalar, vector, text);
}


inline void append_utf8(std::string& out, u32 v) {
  if (v < 0x80) {
    out += static_cast<char>(v);
  } else if (v < 0x800) {
    out += static_cast<char>(0xC0 | (v >> 6));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    out += static_cast<char>(0xE0 | (v >> 12));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (v >> 18));
    out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  }
}

// Value ranges of the scripts the random text draws its runs from.
struct Script {
  u32 first, last;
};
constexpr Script kScripts[] = {
    {0x20, 0x7E},        // ASCII letters, digits and punctuation
    {0x01, 0x1F},        // control characters
    {0xC0, 0xFF},        // accented Latin
    {0x370, 0x7FF},      // Greek, Cyrillic, Hebrew, Arabic
    {0x800, 0xFFF},      // the smallest three-byte values
    {0x3040, 0x30FF},    // kana
    {0x4E00, 0x9FFF},    // CJK ideographs
    {0xE000, 0xFFFF},    // private use to the last unit
    {0x10000, 0x10FFFF}, // supplementary characters
};

// Valid UTF-8 of at most maxBytes, in runs of one script: real text changes
// script every few characters, and the runs meet every kind of neighbour at
// every position of a window.
inline std::string random_text(std::mt19937& rng, size_t maxBytes) {
  std::string out;
  for (;;) {
    const Script& script = kScripts[rng() % std::size(kScripts)];
    for (u32 run = 1 + rng() % 12; run > 0; --run) {
      std::string one;
      append_utf8(one, script.first + rng() % (script.last - script.first + 1));
      if (out.size() + one.size() > maxBytes) return out;
      out += one;
    }
  }
}

// Sequences this decoder treats in its own way, and malformed ones.
inline const std::string kOddPieces[] = {
    "\x80", "\xBF", "\xC3", "\xC3\x41", "\xC3\xC3", "\xE2\x82", "\xE2\x41\x41", "\xE2\xE2\xE2",
    "\xC0\xAF",                  // overlong slash
    "\xE0\x80\xAF",              // overlong, three bytes
    "\xED\xA0\x80",              // an encoded surrogate
    "\xF0\x80\x80\xAF",          // overlong four-byte form: one unit
    "\xF0\x9F\x98\x80",          // a supplementary character
    "\xF4\x8F\xBF\xBF",          // the last value UTF-16 holds
    "\xF4\x90\x80\x80",          // the first it does not
    "\xF7\xBF\xBF\xBF",
    "\xF8\x88\x80\x80\x80",      // five bytes, too large
    "\xF8\x80\x80\x81\x81",      // five bytes, overlong A
    "\xFC\x80\x80\x80\x81\x81",  // six bytes, overlong A
    "\xFD\xBF\xBF\xBF\xBF\xBF",
    "\xFE", "\xFF", std::string("\0", 1),
};

// The UCS-2 form of random_text's kind of text: runs of one script, pairs
// for the supplementary characters, at most maxUnits units.
inline std::u16string random_units(std::mt19937& rng, size_t maxUnits) {
  std::u16string out;
  for (;;) {
    const Script& script = kScripts[rng() % std::size(kScripts)];
    for (u32 run = 1 + rng() % 12; run > 0; --run) {
      u32 v = script.first + rng() % (script.last - script.first + 1);
      if (v >= 0xD800 && v <= 0xDFFF) v = 0xFFFD;
      std::u16string one;
      if (v < 0x10000) {
        one += static_cast<char16_t>(v);
      } else {
        one += static_cast<char16_t>(0xD800 | ((v - 0x10000) >> 10));
        one += static_cast<char16_t>(0xDC00 | ((v - 0x10000) & 0x3FF));
      }
      if (out.size() + one.size() > maxUnits) return out;
      out += one;
    }
  }
}

// Surrogates alone and in pairs, the edges of each form's length, a zero unit.
inline const std::u16string kOddUnits[] = {
    u"\xD800", u"\xDBFF", u"\xDC00", u"\xDFFF",
    std::u16string{0xDC00, 0xD800}, std::u16string{0xD800, 0xD800, 0xDC00}, std::u16string{0xD83D, 0x41},
    std::u16string{0xD83D, 0xDE00}, std::u16string{0xDBFF, 0xDFFF},
    u"\x7F", u"\x80", u"\x7FF", u"\x800", u"\xD7FF", u"\xE000", u"\xFFFF", std::u16string(1, 0),
};

}  // namespace ktr::testkit
