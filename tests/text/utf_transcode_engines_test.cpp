// The vector conversion engines held to the scalar ones on the same ranges:
// the same status, the same size and the same result, for valid text of every
// script, malformed and cut text, every start within a 16-byte block and
// rooms that cut the result. Sources and destinations are heap blocks of
// exactly their size, so that under AddressSanitizer a read past the range or
// a write past the room fails the run.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <ktrbas/text/unicode.h>

#include "testkit/unicode_text.h"
#include "text/utf_transcode_engines.h"

namespace {

namespace transcode = ktr::transcode;
using ktr::testkit::hex_bytes;

constexpr u32 kUntouched = 0xFEEDF00Du;
constexpr u32 kBlock = 16;

// A heap block of exactly the bytes asked for, starting on a 16-byte boundary.
struct AlignedDelete {
  void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{kBlock}); }
};
using Block = std::unique_ptr<unsigned char[], AlignedDelete>;

Block block_of(size_t bytes) {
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

std::string describe(const Result& r) {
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

::testing::AssertionResult engines_agree_to_ucs2(const std::string& text) {
  return engines_agree(transcode::scalar_utf8_to_ucs2, transcode::ssse3_utf8_to_ucs2, text);
}

::testing::AssertionResult engines_agree_to_utf8(const std::u16string& text) {
  auto scalar = [](const char16_t* s, u32 n, char* o, u32 r, u32* p) {
    return transcode::scalar_ucs2_to_utf8(reinterpret_cast<const u16*>(s), n, o, r, p);
  };
  auto vector = [](const char16_t* s, u32 n, char* o, u32 r, u32* p) {
    return transcode::ssse3_ucs2_to_utf8(reinterpret_cast<const u16*>(s), n, o, r, p);
  };
  return engines_agree<char16_t, char>(scalar, vector, text);
}

#define REQUIRE_VECTOR_ENGINE() \
  if (!transcode::ssse3_supported()) GTEST_SKIP() << "the processor has no SSSE3"

void append_utf8(std::string& out, u32 v) {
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
std::string random_text(std::mt19937& rng, size_t maxBytes) {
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
const std::string kOddPieces[] = {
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

TEST(TranscodeEngines, Utf8ToUcs2AgreesOnRandomValidText) {
  REQUIRE_VECTOR_ENGINE();
  std::mt19937 rng(20261223);
  for (u32 length = 0; length <= 200; ++length) {
    for (int round = 0; round < 3; ++round) ASSERT_TRUE(engines_agree_to_ucs2(random_text(rng, length)));
  }
}

TEST(TranscodeEngines, Utf8ToUcs2AgreesWithOddPiecesAtEveryPosition) {
  REQUIRE_VECTOR_ENGINE();
  std::mt19937 rng(5);
  const std::string tail = random_text(rng, 40);
  for (const std::string& piece : kOddPieces) {
    // The piece at every position of a window and past it, inside text and at its end.
    for (u32 lead = 0; lead < 2 * kBlock + 2; ++lead) {
      std::string before = random_text(rng, lead);
      before.append(lead - before.size(), 'p');
      ASSERT_TRUE(engines_agree_to_ucs2(before + piece + tail));
      ASSERT_TRUE(engines_agree_to_ucs2(before + piece));
    }
    // After supplementary characters, whose windows are decoded four at a time.
    std::string emoji;
    for (int n = 0; n < 8; ++n, emoji += "\xF0\x9F\x98\x80") ASSERT_TRUE(engines_agree_to_ucs2(emoji + piece + emoji));
  }
}

TEST(TranscodeEngines, Utf8ToUcs2AgreesOnRandomMalformedText) {
  REQUIRE_VECTOR_ENGINE();
  std::mt19937 rng(17);
  for (int round = 0; round < 600; ++round) {
    std::string text = random_text(rng, rng() % 200);
    // Pieces dropped in anywhere, also into the middle of a character.
    for (u32 n = 1 + rng() % 3; n > 0; --n) {
      size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
      text.insert(at, kOddPieces[rng() % std::size(kOddPieces)]);
    }
    ASSERT_TRUE(engines_agree_to_ucs2(text));
  }
}

TEST(TranscodeEngines, Utf8ToUcs2AgreesOnRandomBytes) {
  REQUIRE_VECTOR_ENGINE();
  // Mostly continuation bytes, so that long forms complete now and then.
  const u8 leads[] = {'a', 0x7F, 0x00, 0xC3, 0xC0, 0xDF, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF7, 0xF8, 0xFC, 0xFE, 0xFF};
  std::mt19937 rng(23);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (size_t n = rng() % 120; n > 0; --n)
      text += static_cast<char>(rng() % 3 == 0 ? leads[rng() % std::size(leads)] : 0x80 | (rng() % 0x40));
    ASSERT_TRUE(engines_agree_to_ucs2(text));
  }
}

TEST(TranscodeEngines, Utf8ToUcs2AgreesWhereTheTextCutsACharacter) {
  REQUIRE_VECTOR_ENGINE();
  const std::string characters[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF8\x80\x80\x81\x81",
                                    "\xFC\x80\x80\x80\x81\x81"};
  std::mt19937 rng(29);
  for (const std::string& c : characters) {
    for (u32 lead = 0; lead < 2 * kBlock + 2; ++lead) {
      std::string before = random_text(rng, lead);
      before.append(lead - before.size(), 'q');
      for (size_t cut = 1; cut <= c.size(); ++cut) ASSERT_TRUE(engines_agree_to_ucs2(before + c.substr(0, cut)));
    }
  }
}

// The UCS-2 form of random_text's kind of text: runs of one script, pairs
// for the supplementary characters, at most maxUnits units.
std::u16string random_units(std::mt19937& rng, size_t maxUnits) {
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
const std::u16string kOddUnits[] = {
    u"\xD800", u"\xDBFF", u"\xDC00", u"\xDFFF",
    std::u16string{0xDC00, 0xD800}, std::u16string{0xD800, 0xD800, 0xDC00}, std::u16string{0xD83D, 0x41},
    std::u16string{0xD83D, 0xDE00}, std::u16string{0xDBFF, 0xDFFF},
    u"\x7F", u"\x80", u"\x7FF", u"\x800", u"\xD7FF", u"\xE000", u"\xFFFF", std::u16string(1, 0),
};

TEST(TranscodeEngines, Ucs2ToUtf8AgreesOnRandomValidText) {
  REQUIRE_VECTOR_ENGINE();
  std::mt19937 rng(41);
  for (u32 length = 0; length <= 200; ++length) {
    for (int round = 0; round < 3; ++round) ASSERT_TRUE(engines_agree_to_utf8(random_units(rng, length)));
  }
}

TEST(TranscodeEngines, Ucs2ToUtf8AgreesWithOddUnitsAtEveryPosition) {
  REQUIRE_VECTOR_ENGINE();
  std::mt19937 rng(43);
  const std::u16string tail = random_units(rng, 30);
  for (const std::u16string& piece : kOddUnits) {
    // Past a window of eight units and a run of sixteen, inside text and at its end.
    for (u32 lead = 0; lead < 2 * kBlock + 2; ++lead) {
      std::u16string before = random_units(rng, lead);
      before.append(lead - before.size(), u'p');
      ASSERT_TRUE(engines_agree_to_utf8(before + piece + tail));
      ASSERT_TRUE(engines_agree_to_utf8(before + piece));
    }
    // After surrogate pairs, whose windows are encoded four pairs at a time.
    std::u16string pairs;
    for (int n = 0; n < 8; ++n, pairs += u"\U0001F600") ASSERT_TRUE(engines_agree_to_utf8(pairs + piece + pairs));
  }
}

TEST(TranscodeEngines, Ucs2ToUtf8AgreesOnRandomMalformedText) {
  REQUIRE_VECTOR_ENGINE();
  std::mt19937 rng(47);
  for (int round = 0; round < 600; ++round) {
    std::u16string text = random_units(rng, rng() % 200);
    // Pieces dropped in anywhere, also between the units of a pair.
    for (u32 n = 1 + rng() % 3; n > 0; --n) {
      size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
      text.insert(at, kOddUnits[rng() % std::size(kOddUnits)]);
    }
    ASSERT_TRUE(engines_agree_to_utf8(text));
  }
}

// The dispatcher pinned to one engine for a scope.
class EngineScope {
 public:
  explicit EngineScope(transcode::Engine engine) { transcode::use_engine(engine); }
  ~EngineScope() { transcode::use_engine(transcode::Engine::fastest); }
};

// What the string converter gives for s: the size query, then a buffer of
// every size from the needed one down to none.
std::vector<Result> string_to_ucs2(transcode::Engine engine, const std::string& s) {
  EngineScope scope(engine);
  std::vector<Result> results;
  u32 size = kUntouched;
  results.push_back({UTF8StrToUCS2Str(nullptr, &size, s.c_str()), size, {}});
  for (u32 cap = results[0].status == KTR_SUCCESS ? size : 2 * static_cast<u32>(s.size()) + 2;; --cap) {
    Block out = block_of(cap);
    u32 sz = cap;
    s32 status = UTF8StrToUCS2Str(reinterpret_cast<u16*>(out.get()), &sz, s.c_str());
    Result r{status, sz, {}};
    if (status == KTR_SUCCESS) r.bytes.assign(reinterpret_cast<const char*>(out.get()), sz);
    results.push_back(r);
    if (cap == 0) break;
  }
  return results;
}

std::vector<Result> string_to_utf8(transcode::Engine engine, const std::u16string& s) {
  EngineScope scope(engine);
  const auto* units = reinterpret_cast<const u16*>(s.c_str());
  std::vector<Result> results;
  u32 size = kUntouched;
  results.push_back({UCS2StrToUTF8Str(nullptr, &size, units), size, {}});
  for (u32 cap = results[0].status == KTR_SUCCESS ? size : 3 * static_cast<u32>(s.size()) + 1;; --cap) {
    Block out = block_of(cap);
    u32 sz = cap;
    s32 status = UCS2StrToUTF8Str(reinterpret_cast<char*>(out.get()), &sz, units);
    Result r{status, sz, {}};
    if (status == KTR_SUCCESS) r.bytes.assign(reinterpret_cast<const char*>(out.get()), sz);
    results.push_back(r);
    if (cap == 0) break;
  }
  return results;
}

// Runs on every processor: with the vector engine where there is one, and
// with the dispatcher held to the scalar engine, through the exported calls.
TEST(TranscodeEngines, StringConvertersGiveTheSameThroughEitherEngine) {
  std::mt19937 rng(31);
  for (int round = 0; round < 150; ++round) {
    std::string text = random_text(rng, rng() % 120);
    // Not the zero unit or byte: they end the strings.
    if (round % 3 == 0) text.insert(rng() % (text.size() + 1), kOddPieces[rng() % (std::size(kOddPieces) - 1)]);
    SCOPED_TRACE(hex_bytes(text.data(), text.size()));
    ASSERT_EQ(string_to_ucs2(transcode::Engine::scalar, text), string_to_ucs2(transcode::Engine::fastest, text));
    std::u16string units = random_units(rng, rng() % 80);
    if (round % 3 == 1) units.insert(rng() % (units.size() + 1), kOddUnits[rng() % (std::size(kOddUnits) - 1)]);
    SCOPED_TRACE(hex_bytes(units.data(), 2 * units.size()));
    ASSERT_EQ(string_to_utf8(transcode::Engine::scalar, units), string_to_utf8(transcode::Engine::fastest, units));
  }
}

}  // namespace
