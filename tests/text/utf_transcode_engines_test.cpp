// The vector conversion engine held to the scalar one on the same ranges:
// the same status, the same size and the same units, for valid text of every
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

// The text at offset from a 16-byte boundary, in a block that ends where the
// text does.
class PlacedText {
 public:
  PlacedText(const std::string& text, u32 offset) : block_(block_of(offset + text.size())), offset_(offset) {
    std::memcpy(block_.get() + offset, text.data(), text.size());
  }
  const char* data() const { return reinterpret_cast<const char*>(block_.get() + offset_); }

 private:
  Block block_;
  u32 offset_;
};

struct Result {
  s32 status;
  u32 produced;
  std::vector<u16> units;

  bool operator==(const Result&) const = default;
};

using ToUcs2 = s32 (*)(const char*, u32, u16*, u32, u32*);

// One conversion; without a buffer when room is kNoBuffer, else into a block
// of exactly room units.
constexpr u32 kNoBuffer = ~0u;

Result to_ucs2(ToUcs2 engine, const char* src, u32 bytes, u32 room) {
  u32 produced = kUntouched;
  if (room == kNoBuffer) return {engine(src, bytes, nullptr, 0, &produced), produced, {}};
  Block out = block_of(2 * static_cast<size_t>(room));
  auto* units = reinterpret_cast<u16*>(out.get());
  s32 status = engine(src, bytes, units, room, &produced);
  Result r{status, produced, {}};
  if (status == KTR_SUCCESS && produced <= room) r.units.assign(units, units + produced);
  return r;
}

std::string describe(const Result& r) {
  return "status " + std::to_string(r.status) + ", produced " + std::to_string(r.produced) + ", units " +
         hex_bytes(r.units.data(), 2 * r.units.size());
}

// Both engines on the text at every offset within a block: without a buffer,
// with room for the whole result and more, and with rooms that cut it (every
// room at one offset, chosen by the text's length; a few at the others).
::testing::AssertionResult engines_agree_to_ucs2(const std::string& text) {
  const u32 bytes = static_cast<u32>(text.size());
  const u32 fullOffset = bytes % kBlock;
  for (u32 offset = 0; offset < kBlock; ++offset) {
    PlacedText placed(text, offset);
    Result query = to_ucs2(transcode::scalar_utf8_to_ucs2, placed.data(), bytes, kNoBuffer);
    u32 need = query.status == KTR_SUCCESS ? query.produced : bytes;
    std::vector<u32> rooms = {kNoBuffer, need, need + 1, need + kBlock, need / 2, need > 0 ? need - 1 : 0};
    if (offset == fullOffset)
      for (u32 room = 0; room <= need + 1; ++room) rooms.push_back(room);
    for (u32 room : rooms) {
      Result want = to_ucs2(transcode::scalar_utf8_to_ucs2, placed.data(), bytes, room);
      Result got = to_ucs2(transcode::ssse3_utf8_to_ucs2, placed.data(), bytes, room);
      if (got != want) {
        return ::testing::AssertionFailure()
               << "bytes " << hex_bytes(text.data(), text.size()) << " at offset " << offset << ", room "
               << (room == kNoBuffer ? std::string("none") : std::to_string(room)) << ": scalar "
               << describe(want) << "; vector " << describe(got);
      }
    }
  }
  return ::testing::AssertionSuccess();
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
    if (status == KTR_SUCCESS) r.units.assign(reinterpret_cast<u16*>(out.get()), reinterpret_cast<u16*>(out.get()) + sz / 2);
    results.push_back(r);
    if (cap == 0) break;
  }
  return results;
}

// Runs on every processor: with the vector engine where there is one, and
// with the dispatcher held to the scalar engine, through the exported call.
TEST(TranscodeEngines, StringConverterGivesTheSameThroughEitherEngine) {
  std::mt19937 rng(31);
  for (int round = 0; round < 150; ++round) {
    std::string text = random_text(rng, rng() % 120);
    if (round % 3 == 0) text.insert(rng() % (text.size() + 1), kOddPieces[rng() % (std::size(kOddPieces) - 1)]);
    SCOPED_TRACE(hex_bytes(text.data(), text.size()));
    ASSERT_EQ(string_to_ucs2(transcode::Engine::scalar, text), string_to_ucs2(transcode::Engine::fastest, text));
  }
}

}  // namespace
