// UTF-8 is read strictly by the string converters on both engines, with and
// without an output buffer: every ill-formed piece is refused with 257
// wherever it stands in runs of each script (so each bulk gear meets it), and
// the well-formed pieces at the edges of each form convert to their values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ktrbas/text/unicode.h>

#include "testkit/transcode_differential.h"

namespace {

namespace transcode = ktr::transcode;

class EngineScope {
 public:
  explicit EngineScope(transcode::Engine engine) { transcode::use_engine(engine); }
  ~EngineScope() { transcode::use_engine(transcode::Engine::fastest); }
};

struct Piece {
  const char* name;
  std::string bytes;
};

const Piece kIllFormed[] = {
    {"overlong slash", "\xC0\xAF"},
    {"overlong zero", "\xC0\x80"},
    {"overlong two-byte C1", "\xC1\xBF"},
    {"overlong three-byte", "\xE0\x9F\xBF"},
    {"overlong four-byte", "\xF0\x8F\xBF\xBF"},
    {"ASCII after a two-byte lead", "\xC3\x41"},
    {"ASCII after a three-byte lead", "\xE2\x1C\x3F"},
    {"ASCII as a three-byte form's last byte", "\xE2\x82\x41"},
    {"lead as a four-byte form's last byte", "\xF0\x9F\x98\xC3"},
    {"first encoded surrogate", "\xED\xA0\x80"},
    {"last encoded surrogate", "\xED\xBF\xBF"},
    {"first value above 0x10FFFF", "\xF4\x90\x80\x80"},
    {"lead F5", "\xF5\x80\x80\x80"},
    {"five-byte form", "\xF8\x88\x80\x80\x80"},
    {"overlong five-byte A", "\xF8\x80\x80\x81\x81"},
    {"six-byte form", "\xFC\x84\x80\x80\x80\x80"},
};

struct Edge {
  std::string bytes;
  std::vector<u16> units;
};

const Edge kWellFormed[] = {
    {"\xC2\x80", {0x80}},
    {"\xDF\xBF", {0x7FF}},
    {"\xE0\xA0\x80", {0x800}},
    {"\xED\x9F\xBF", {0xD7FF}},
    {"\xEE\x80\x80", {0xE000}},
    {"\xEF\xBF\xBF", {0xFFFF}},
    {"\xF0\x90\x80\x80", {0xD800, 0xDC00}},
    {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
};

// Text of one script, long enough for every bulk gear: ASCII, two-byte,
// three-byte and supplementary runs.
const std::string kRuns[] = {
    std::string(48, 'a'),
    [] {
      std::string s;
      for (int n = 0; n < 24; ++n) s += "\xC3\xA9";
      return s;
    }(),
    [] {
      std::string s;
      for (int n = 0; n < 16; ++n) s += "\xE2\x82\xAC";
      return s;
    }(),
    [] {
      std::string s;
      for (int n = 0; n < 12; ++n) s += "\xF0\x9F\x98\x80";
      return s;
    }(),
};

// The status of the size query and of a conversion into plenty of room.
std::pair<s32, s32> convert(const std::string& text, std::vector<u16>* units) {
  u32 size = 0;
  s32 query = UTF8StrToUCS2Str(nullptr, &size, text.c_str());
  std::vector<u16> out(2 * text.size() + 2, 0xEEEE);
  u32 room = static_cast<u32>(out.size() * sizeof(u16));
  s32 written = UTF8StrToUCS2Str(out.data(), &room, text.c_str());
  if (written == KTR_SUCCESS && units) units->assign(out.begin(), out.begin() + room / 2 - 1);
  return {query, written};
}

// Where a piece goes in a run: at each place of the first two windows and
// near the end, and on a character's boundary of the run.
std::vector<size_t> places(const std::string& run) {
  size_t step = static_cast<u8>(run[0]) < 0x80 ? 1 : static_cast<u8>(run[0]) < 0xE0 ? 2
                : static_cast<u8>(run[0]) < 0xF0                                  ? 3
                                                                                  : 4;
  std::vector<size_t> at;
  for (size_t k = 0; k <= run.size(); k += step) at.push_back(k);
  return at;
}

TEST(Utf8StrictDecoding, IllFormedPiecesAreRefusedWhereverTheyStand) {
  for (transcode::Engine engine : {transcode::Engine::scalar, transcode::Engine::fastest}) {
    EngineScope scope(engine);
    for (const Piece& piece : kIllFormed) {
      for (const std::string& run : kRuns) {
        for (size_t at : places(run)) {
          std::string text = run.substr(0, at) + piece.bytes + run.substr(at);
          SCOPED_TRACE(testing::Message() << piece.name << " at " << at << " of a run led by "
                                          << std::hex << int(static_cast<u8>(run[0]))
                                          << (engine == transcode::Engine::scalar ? " (scalar)" : ""));
          auto [query, written] = convert(text, nullptr);
          ASSERT_EQ(query, KTR_WRONG_KIND);
          ASSERT_EQ(written, KTR_WRONG_KIND);
        }
      }
      // And alone, as the single-character reader sees it.
      u32 value = 1, used = 0;
      EXPECT_EQ(UTF8CharsToUCS4Char(&value, piece.bytes.c_str(), &used), KTR_WRONG_KIND) << piece.name;
      EXPECT_EQ(value, 0u) << piece.name;
    }
  }
}

TEST(Utf8StrictDecoding, FormsAtTheEdgesConvertToTheirValues) {
  for (transcode::Engine engine : {transcode::Engine::scalar, transcode::Engine::fastest}) {
    EngineScope scope(engine);
    for (const Edge& edge : kWellFormed) {
      for (const std::string& run : kRuns) {
        std::vector<u16> runUnits;
        ASSERT_EQ(convert(run, &runUnits).second, KTR_SUCCESS);
        for (size_t at : {size_t{0}, size_t{12}, run.size()}) {
          std::string text = run.substr(0, at) + edge.bytes + run.substr(at);
          std::vector<u16> before, after;
          ASSERT_EQ(convert(run.substr(0, at), &before).second, KTR_SUCCESS);
          ASSERT_EQ(convert(run.substr(at), &after).second, KTR_SUCCESS);
          std::vector<u16> expected = before;
          expected.insert(expected.end(), edge.units.begin(), edge.units.end());
          expected.insert(expected.end(), after.begin(), after.end());
          std::vector<u16> units;
          auto [query, written] = convert(text, &units);
          SCOPED_TRACE(testing::Message() << "edge form of " << std::hex << edge.units[0] << " at " << at);
          EXPECT_EQ(query, KTR_SUCCESS);
          ASSERT_EQ(written, KTR_SUCCESS);
          EXPECT_EQ(units, expected);
        }
      }
    }
  }
}

}  // namespace
