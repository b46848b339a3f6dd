// The vector UCS-2 reader held to the scalar one: the same status, size and
// bytes for valid text of every script, lone and paired surrogates and the
// edges of each form's length at every position of a window.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testkit/transcode_differential.h"

namespace {

using namespace ktr::testkit;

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

}  // namespace
