// The "S" conversion: ustrings printed in their UTF-8 form.
#include <ktrbas/text/format.h>

#include <gtest/gtest.h>

#include <cstring>

#include "support/alloc_fault.h"
#include "testkit/format_calls.h"
#include "testkit/unicode_text.h"

namespace {

using ktr::testkit::engine_format;
using ktr::testkit::engine_text;
using ktr::testkit::units_of;
using ktr::testkit::ustr;

// U+00E9 takes two bytes in UTF-8, which makes it a probe for whether width and precision count
// bytes or characters.
TEST(FormatUcs2, PrintsTheUtf8Form) {
  auto e_acute = units_of({0x00E9});
  EXPECT_EQ(engine_text("%S", e_acute.data()), "\xC3\xA9");
  EXPECT_EQ(engine_text("[%.1S]", e_acute.data()), "[\xC3]");  // precision counts bytes
  // Width counts bytes too: the two bytes of U+00E9 in a field of 4 get two blanks, where a count
  // of characters would give three.
  EXPECT_EQ(engine_text("[%4S]", e_acute.data()), "[  \xC3\xA9]");
  EXPECT_EQ(engine_text("[%-4S]", e_acute.data()), "[\xC3\xA9  ]");
  auto mixed = units_of({'a', 0x20AC, 0xD83D, 0xDE00});
  // The pair D83D DE00 joins into one four-byte sequence, and the 5 after it shows that the next
  // argument is still picked up correctly.
  EXPECT_EQ(engine_text("%S|%d", mixed.data(), 5), "a\xE2\x82\xAC\xF0\x9F\x98\x80|5");
  EXPECT_EQ(engine_text("[%S]", ustr(u"").data()), "[]");
  EXPECT_EQ(engine_text("[%S]", static_cast<const u16*>(nullptr)), "[(null)]");
}

TEST(FormatUcs2, AnUnconvertibleStringEndsTheOutput) {
  auto lone = units_of({'x', 0xDC00});
  char buffer[16];
  std::memset(buffer, 'Z', sizeof buffer);
  booln truncated = TRUE;
  // Output stops at the failing conversion: "cd" and the 7 never appear, and the result counts
  // just "ab". Nothing was cut for lack of room, so truncated must change from TRUE to FALSE.
  EXPECT_EQ(engine_format(buffer, sizeof buffer, &truncated, "ab%Scd%d", lone.data(), 7), 2);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(truncated, FALSE);
  // What was cut before the failure is still reported.
  EXPECT_EQ(engine_format(buffer, 2, &truncated, "ab%S", lone.data()), 1);
  // Size 2 holds one character and the NUL, so 'b' was already lost when the lone unit was met.
  EXPECT_STREQ(buffer, "a");
  EXPECT_EQ(truncated, TRUE);
}

TEST(FormatUcs2, OutOfMemoryEndsTheOutputWithoutLeaking) {
  auto text = ustr(u"h\u00e9");
  char buffer[16];
  s32 result = -1;
  u32 allocations = ktr::test::sweep_allocation_failures(
      [&] { result = engine_format(buffer, sizeof buffer, nullptr, "x%Sy", text.data()); },
      [&](u32) {
        // The 'x' before the conversion stays, the 'y' after it is not printed.
        EXPECT_EQ(result, 1);
        EXPECT_STREQ(buffer, "x");
      });
  EXPECT_EQ(allocations, 1u);
  EXPECT_EQ(engine_format(buffer, sizeof buffer, nullptr, "x%Sy", text.data()), 5);
  EXPECT_STREQ(buffer, "xh\xC3\xA9y");
}

}  // namespace
