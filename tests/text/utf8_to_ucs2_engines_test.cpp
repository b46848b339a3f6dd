// The vector UTF-8 reader held to the scalar one: the same status, size and
// units for valid text of every script, odd and malformed sequences at every
// position of a window, random bytes, and text cut inside a character.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testkit/transcode_differential.h"

namespace {

using namespace ktr::testkit;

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

}  // namespace
