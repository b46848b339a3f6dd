/*
 * Checks the conversions between UTF-16 text and the encoding of the calling thread's locale.
 * Tests that depend on an encoding first install a locale through a scoped object. A call with a
 * null buffer reports the needed size, and a second call fills a guarded buffer. Sizes are in
 * bytes and count the terminator. The expected codes are 0 for success, 16 for too small a buffer,
 * 271 for a missing argument and -1 for text the locale cannot convert.
 */
#include <ktrbas/text/unicode.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "testkit/unicode_text.h"

namespace {

using ktr::testkit::GuardedBuffer;
using ktr::testkit::units_of;
using ktr::testkit::ustr;

// Switches the calling thread to a locale for one test; the process's locale
// stays as it is.
class ThreadLocale {
 public:
  explicit ThreadLocale(const char* name) : locale_(newlocale(LC_ALL_MASK, name, nullptr)) {
    // uselocale returns the locale the thread had until now, which the destructor puts back. If
    // newlocale failed, nothing is installed and there is nothing to undo.
    if (locale_) previous_ = uselocale(locale_);
  }
  ~ThreadLocale() {
    if (!locale_) return;
    // The old locale goes back first, because freeing a locale that a thread still uses is
    // undefined.
    uselocale(previous_);
    freelocale(locale_);
  }
  bool ok() const { return locale_ != nullptr; }

 private:
  locale_t locale_;
  locale_t previous_ = nullptr;
};

using ToLocal = s32 (*)(astring*, u32*, const ustring*);
using FromLocal = s32 (*)(ustring*, u32*, const astring*);

// Both names of each direction behave identically.
const ToLocal kToLocal[] = {UnicodeToASCII, UnicodeToLocal};
const FromLocal kFromLocal[] = {ASCIIToUnicode, LocalToUnicode};

TEST(LocaleConvert, Utf8LocaleBothWays) {
  ThreadLocale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  auto text = ustr(u"gr\u00fc\u00df \u20ac \U0001F600");
  const std::string bytes = "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80";
  for (ToLocal convert : kToLocal) {
    u32 size = 0;
    ASSERT_EQ(convert(nullptr, &size, text.data()), 0);
    // The text takes 2 + 2 + 2 + 1 + 3 + 1 + 4 = 15 bytes, so 16 with the terminator.
    EXPECT_EQ(size, bytes.size() + 1);
    GuardedBuffer buf(size);
    ASSERT_EQ(convert(buf.data(), &size, text.data()), 0);
    EXPECT_EQ(std::string(buf.data()), bytes);
    EXPECT_EQ(size, bytes.size() + 1);
    EXPECT_TRUE(buf.guards_intact());
  }
  for (FromLocal convert : kFromLocal) {
    u32 size = 0;
    ASSERT_EQ(convert(nullptr, &size, bytes.c_str()), 0);
    EXPECT_EQ(size, 2 * (text.size() - 1) + 2);
    GuardedBuffer buf(size);
    ASSERT_EQ(convert(buf.data<u16>(), &size, bytes.c_str()), 0);
    EXPECT_EQ(std::vector<u16>(buf.data<u16>(), buf.data<u16>() + size / 2), text);
    EXPECT_TRUE(buf.guards_intact());
  }
}

TEST(LocaleConvert, TooSmallNeverOverrunsAndKeepsTheSize) {
  ThreadLocale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  auto text = ustr(u"a\u00e9\u20ac\U0001F600");  // 1 + 2 + 3 + 4 bytes
  // The terminator needs an eleventh byte, so capacity 10 holds the text and must still fail.
  for (u32 cap = 1; cap <= 10; ++cap) {
    SCOPED_TRACE(cap);
    GuardedBuffer buf(cap);
    u32 size = cap;
    EXPECT_EQ(UnicodeToLocal(buf.data(), &size, text.data()), 16);
    EXPECT_EQ(size, cap);
    EXPECT_TRUE(buf.guards_intact());
  }
  GuardedBuffer fits(11);
  u32 size = 11;
  EXPECT_EQ(UnicodeToLocal(fits.data(), &size, text.data()), 0);
  EXPECT_EQ(size, 11u);
  const char* bytes = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // 5 units
  // Five units and the zero take 12 bytes. Odd capacities, which end in half a unit, are tried
  // too.
  for (u32 cap = 1; cap < 12; ++cap) {
    SCOPED_TRACE(cap);
    GuardedBuffer buf(cap);
    u32 usize = cap;
    EXPECT_EQ(LocalToUnicode(buf.data<u16>(), &usize, bytes), 16);
    EXPECT_EQ(usize, cap);
    EXPECT_TRUE(buf.guards_intact());
  }
  GuardedBuffer ufits(12);
  size = 12;
  EXPECT_EQ(LocalToUnicode(ufits.data<u16>(), &size, bytes), 0);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(ufits.data<u16>()[3], 0xD83D);
  EXPECT_EQ(ufits.data<u16>()[4], 0xDE00);
  EXPECT_EQ(ufits.data<u16>()[5], 0);
}

TEST(LocaleConvert, EmptyStrings) {
  u16 zero[1] = {0};
  char out[2] = {'x', 'y'};
  u32 size = 9;
  EXPECT_EQ(UnicodeToASCII(out, &size, zero), 0);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(out[0], '\0');
  // Empty text is accepted even with a null size pointer; with text present, a null size pointer
  // gives 271.
  EXPECT_EQ(UnicodeToASCII(nullptr, nullptr, zero), 0);
  u16 uout[2] = {7, 7};
  size = 9;
  EXPECT_EQ(ASCIIToUnicode(uout, &size, ""), 0);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(uout[0], 0);
  size = 1;  // one byte cannot take the zero unit: nothing is written
  uout[0] = 7;
  // The status is 0 here, so a caller learns from the size, 2 against the given 1, that the
  // terminator did not fit.
  EXPECT_EQ(ASCIIToUnicode(uout, &size, ""), 0);
  EXPECT_EQ(uout[0], 7);
  EXPECT_EQ(size, 2u);
}

TEST(LocaleConvert, MissingArguments) {
  auto a = ustr(u"a");
  char out[4];
  u16 uout[4];
  u32 size = 4;
  EXPECT_EQ(UnicodeToLocal(out, &size, nullptr), 271);
  EXPECT_EQ(UnicodeToLocal(out, nullptr, a.data()), 271);
  EXPECT_EQ(LocalToUnicode(uout, &size, nullptr), 271);
  EXPECT_EQ(LocalToUnicode(uout, nullptr, "a"), 271);
}

TEST(LocaleConvert, WhatTheLocaleCannotConvertFails) {
  {
    ThreadLocale c("C");
    ASSERT_TRUE(c.ok());
    auto latin = ustr(u"caf\u00e9");
    u32 size = 0;
    EXPECT_EQ(UnicodeToASCII(nullptr, &size, latin.data()), -1);
    char out[16];
    size = sizeof out;
    EXPECT_EQ(UnicodeToASCII(out, &size, latin.data()), -1);
    EXPECT_EQ(size, sizeof out);
    auto ascii = ustr(u"plain");
    size = sizeof out;
    ASSERT_EQ(UnicodeToASCII(out, &size, ascii.data()), 0);
    EXPECT_STREQ(out, "plain");
    EXPECT_EQ(size, 6u);
  }
  ThreadLocale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  u32 size = 0;
  // A byte that cannot lead, a cut sequence, an overlong slash and an encoded surrogate.
  // UTF8StrToUCS2Str accepts the last two, so the converters are not interchangeable for such
  // input.
  for (const char* bad : {"\xFF", "ab\xC3", "\xC0\xAF", "\xED\xA0\x80"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(LocalToUnicode(nullptr, &size, bad), -1);
    u16 out[8];
    size = sizeof out;
    EXPECT_EQ(LocalToUnicode(out, &size, bad), -1);
  }
  auto lone = units_of({'a', 0xDC00});
  size = 0;
  EXPECT_EQ(UnicodeToLocal(nullptr, &size, lone.data()), -1);
}

}  // namespace
