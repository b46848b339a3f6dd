// The exported string converters give the same with the dispatcher held to
// the scalar engine as with the fastest engine the processor has.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <ktrbas/text/unicode.h>

#include "testkit/transcode_differential.h"

namespace {

using namespace ktr::testkit;
namespace transcode = ktr::transcode;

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
TEST(TranscodeDispatch, StringConvertersGiveTheSameThroughEitherEngine) {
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
