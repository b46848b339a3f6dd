/*
 * Checks how typed values become XML text, alone, inside elements and as attributes, and how
 * strings are escaped. A value travels as an address, a size and a type code, with options whose
 * first field picks the number form and whose second gives the count of escaping passes. The
 * status is 0 on success, 256 for a missing value, 271 for a missing buffer or name, and 2 or -1
 * for a code or text that is not taken. The fixture supplies a 64-byte buffer, while the XmlEscape
 * tests call the escaping function directly and free its result themselves.
 */
#include <ktrbas/support/memory.h>
#include <ktrbas/text/xmlbuf.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/alloc_fault.h"

namespace {

// An XML buffer freed at the end of the test.
class XmlBufferTest : public ::testing::Test {
 protected:
  // If the assertion fails, the test body is skipped but TearDown still runs, and XGBufFree then
  // gets NULL, which it accepts.
  void SetUp() override {
    buffer_ = XGBufAlloc(64, FALSE);
    ASSERT_NE(buffer_, nullptr);
  }
  void TearDown() override { XGBufFree(buffer_, FALSE); }
  // Needs a buffer with content: after a failed reallocation pStr is NULL and this must not be
  // called.
  std::string text() const { return std::string(buffer_->pStr, buffer_->length); }

  SSUTF8Str* buffer_ = nullptr;
};

TEST_F(XmlBufferTest, ElementAroundATypedValue) {
  const u16 four = 4;
  ASSERT_EQ(XGBufCatBeginNode(buffer_, "Type", nullptr), 0);
  ASSERT_EQ(XGBufCatNodeValue(buffer_, &four, 2, 6, nullptr), 0);
  ASSERT_EQ(XGBufCatEndNode(buffer_, "Type"), 0);
  EXPECT_EQ(text(), "<Type>4</Type>");
}

TEST_F(XmlBufferTest, ByteArrayAsHexList) {
  const u8 bytes[] = {0x01, 0xFF};
  // The flag 0x400 turns the bytes into a comma-separated list with prefixes. With no flag the
  // digits are run together, as in ABCD for 0xAB, 0xCD.
  const XGValueOptions hexList = {0x400, 0};
  ASSERT_EQ(XGBufCatNode(buffer_, "Data", nullptr, bytes, 2, 12, &hexList), 0);
  EXPECT_EQ(text(), "<Data>0x01,0xFF</Data>");
  EXPECT_EQ(std::strlen(buffer_->pStr), buffer_->length);  // no NUL inside
}

TEST_F(XmlBufferTest, MissingValueGivesAnEmptyElement) {
  // XGBufCatNode takes a missing value as an empty element and succeeds, while XGBufCatNodeValue
  // reports 256 for it and appends nothing.
  EXPECT_EQ(XGBufCatNode(buffer_, "Empty", nullptr, nullptr, 0, 7, nullptr), 0);
  EXPECT_EQ(text(), "<Empty></Empty>");
  EXPECT_EQ(XGBufCatNodeValue(buffer_, nullptr, 4, 7, nullptr), 256);
  EXPECT_EQ(text(), "<Empty></Empty>");
}

TEST_F(XmlBufferTest, ValuesOfEveryCode) {
  const booln yes = TRUE;
  const s8 s8v = -5;
  const s16 s16v = -300;
  const s32 s32v = -70000;
  const s64 s64v = -5000000000LL;
  const u8 u8v = 200;
  const u32 u32v = 4096;
  const u64 u64v = 18446744073709551615ull;
  const d64 d64v = 1.23456;
  const u32 lang = 0x411;
  const u8 bytes[] = {0xAB, 0xCD};
  const char* astr = "ptr text";
  const u16 ustr[] = {'h', 0xE9, 0};
  const u16* ustrPtr = ustr;
  // The size means different things by type. For a number it is the width in bytes. For type 13 it
  // counts the terminator, so abcdef with size 3 gives ab and size 0 gives nothing, whereas type
  // 14 with size 0 reads on to the terminator. Types 48, 49 and 50 take the address of a pointer
  // to the text, not the text itself. The flags pick the base: 4096 is 0x1000, octal 10000, or a
  // binary one with twelve zeros.
  struct {
    const char* label;
    const void* value;
    u32 size;
    u8 type;
    u16 flags;
    const char* text;
  } cases[] = {
      {"booln", &yes, 2, 0, 0, "true"},
      {"s8", &s8v, 1, 1, 0, "-5"},
      {"s16", &s16v, 2, 2, 0, "-300"},
      {"s32", &s32v, 4, 3, 0, "-70000"},
      {"s64", &s64v, 8, 4, 0, "-5000000000"},
      {"u8", &u8v, 1, 5, 0, "200"},
      {"u32 hex", &u32v, 4, 7, 0x400, "0x1000"},
      {"u32 octal", &u32v, 4, 7, 0x200, "10000"},
      {"u32 binary grows the first buffer", &u32v, 4, 7, 0x100, "1000000000000"},
      {"u64", &u64v, 8, 8, 0, "18446744073709551615"},
      {"d64", &d64v, 8, 9, 0, "1.235"},
      {"langid", &lang, 4, 10, 0, "ja"},
      {"bytes", bytes, 2, 12, 0, "ABCD"},
      {"astring", "abc", 4, 13, 0, "abc"},
      {"astring size 0", "abc", 0, 13, 0, ""},
      {"astring cut to size", "abcdef", 3, 13, 0, "ab"},
      {"ustring", ustr, 0, 14, 0, "h\xC3\xA9"},
      {"astring pointer", &astr, 9, 48, 0, "ptr text"},
      {"astring pointer 50", &astr, 4, 50, 0, "ptr"},
      {"ustring pointer", &ustrPtr, 0, 49, 0, "h\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Empties the buffer, so that the comparison sees this case's text alone.
    XGBufReAllocContent(buffer_, 64, FALSE);
    const XGValueOptions options = {c.flags, 0};
    EXPECT_EQ(XGBufCatNodeValue(buffer_, c.value, c.size, c.type, &options), 0);
    EXPECT_EQ(text(), c.text);
  }
}

TEST_F(XmlBufferTest, TimeValue) {
  // The value is four bytes wide whatever the width of time_t, so it is kept apart from the
  // variable ctime_r reads.
  const s32 when = 0;
  time_t t = 0;
  char expected[32];
  ASSERT_NE(ctime_r(&t, expected), nullptr);
  // ctime_r ends its text with a newline, which the buffer's text does not have. Taking the
  // expected text from the same library call keeps the test independent of the time zone.
  expected[std::strcspn(expected, "\n")] = '\0';
  ASSERT_EQ(XGBufCatNodeValue(buffer_, &when, 4, 11, nullptr), 0);
  EXPECT_EQ(text(), expected);
}

TEST_F(XmlBufferTest, LargeDoubleIsWrittenWhole) {
  const d64 big = 1e100;
  ASSERT_EQ(XGBufCatNodeValue(buffer_, &big, 8, 9, nullptr), 0);
  // The text is longer than the 64 bytes the buffer starts with, so it has to grow. The digits
  // themselves are not compared, just their number and the ending.
  EXPECT_EQ(buffer_->length, 105u);  // 101 digits and ".000"
  EXPECT_EQ(text().substr(101), ".000");
}

TEST_F(XmlBufferTest, RefusedAndUnknownCodes) {
  const u32 v = 1;
  for (u8 type : {33, 34, 35, 37, 38, 39, 40}) {
    // The cast makes the code print as a number, since a u8 would print as a character.
    EXPECT_EQ(XGBufCatNodeValue(buffer_, &v, 4, type, nullptr), 2) << int(type);
  }
  for (u8 type : {15, 16, 17, 32, 36, 41, 47, 51, 255}) {
    EXPECT_EQ(XGBufCatNodeValue(buffer_, &v, 4, type, nullptr), -1) << int(type);
  }
  // A high surrogate with no low one after it has no UTF-8 form, so the conversion fails.
  const u16 lone[] = {0xD800, 0};
  EXPECT_EQ(XGBufCatNodeValue(buffer_, lone, 0, 14, nullptr), -1);
  // The address is valid but the pointer stored there is NULL, which counts as a missing value.
  const char* none = nullptr;
  EXPECT_EQ(XGBufCatNodeValue(buffer_, &none, 4, 48, nullptr), 256);
  EXPECT_EQ(buffer_->length, 0u);
  // A failed value ends the element after its start tag.
  EXPECT_EQ(XGBufCatNode(buffer_, "Bad", nullptr, &v, 4, 33, nullptr), 2);
  // The start tag stays behind with no end tag, so after a nonzero status the caller must not use
  // the text as a finished document.
  EXPECT_EQ(text(), "<Bad>");
}

TEST_F(XmlBufferTest, MissingBufferOrName) {
  const u32 v = 1;
  EXPECT_EQ(XGBufCatBeginNode(nullptr, "A", nullptr), 271);
  EXPECT_EQ(XGBufCatBeginNode(buffer_, nullptr, nullptr), 271);
  EXPECT_EQ(XGBufCatEmptyNode(nullptr, "A", nullptr), 271);
  EXPECT_EQ(XGBufCatEmptyNode(buffer_, nullptr, nullptr), 271);
  EXPECT_EQ(XGBufCatEndNode(nullptr, "A"), 271);
  EXPECT_EQ(XGBufCatEndNode(buffer_, nullptr), 271);
  EXPECT_EQ(XGBufCatNode(buffer_, nullptr, nullptr, &v, 4, 7, nullptr), 271);
  EXPECT_EQ(XGBufCatNodeValue(nullptr, &v, 4, 7, nullptr), 271);
  EXPECT_EQ(XGBufCatAttribute(nullptr, "a", &v, 4, 7, nullptr), 271);
  EXPECT_EQ(XGBufCatAttribute(buffer_, nullptr, &v, 4, 7, nullptr), 271);
  EXPECT_EQ(buffer_->length, 0u);
}

TEST_F(XmlBufferTest, AttributesInStartAndEmptyTags) {
  SSUTF8Str* list = XGBufAlloc(64, FALSE);
  ASSERT_NE(list, nullptr);
  const u32 id = 42;
  EXPECT_EQ(XGBufCatAttribute(list, "id", &id, 4, 7, nullptr), 0);
  const XGValueOptions escaped = {0, 1};
  // Escaping is needed here, since a bare quote in the value would end the attribute early. The
  // size 4 is three characters and the terminator.
  EXPECT_EQ(XGBufCatAttribute(list, "name", "a\"b", 4, 13, &escaped), 0);
  // The space stands between attributes and not before the first. The tag functions put in the one
  // that parts the list from the name.
  EXPECT_EQ(std::string(list->pStr), "id=\"42\" name=\"a&quot;b\"");

  EXPECT_EQ(XGBufCatEmptyNode(buffer_, "Item", list), 0);
  EXPECT_EQ(XGBufCatBeginNode(buffer_, "Group", list), 0);
  EXPECT_EQ(XGBufCatEndNode(buffer_, "Group"), 0);
  EXPECT_EQ(text(), "<Item id=\"42\" name=\"a&quot;b\" /><Group id=\"42\" name=\"a&quot;b\"></Group>");

  // An empty list adds nothing to a tag.
  XGBufReAllocContent(list, 64, FALSE);
  XGBufReAllocContent(buffer_, 64, FALSE);
  EXPECT_EQ(XGBufCatEmptyNode(buffer_, "Item", list), 0);
  EXPECT_EQ(text(), "<Item />");

  // A failed value still closes its quote, and its status is returned.
  EXPECT_EQ(XGBufCatAttribute(list, "bad", &id, 4, 99, nullptr), -1);
  EXPECT_EQ(XGBufCatAttribute(list, "none", nullptr, 4, 7, nullptr), 256);
  // The list still reads as well-formed, with empty values, so the returned status is the sole
  // sign that a value was lost.
  EXPECT_EQ(std::string(list->pStr), "bad=\"\" none=\"\"");
  XGBufFree(list, FALSE);
}

TEST_F(XmlBufferTest, StringValuesAreEscapedOnRequest) {
  const u16 ustr[] = {'<', 'u', '>', 0};
  const char* ptr = "'q'";
  // A second pass escapes the ampersands made by the first: a&b becomes a&amp;b and then
  // a&amp;amp;b. The size applies to the text before escaping, so a&b&c with size 3 is cut to a&
  // and gives a&amp;, although that is longer than the size.
  struct {
    const void* value;
    u32 size;
    u8 type;
    u8 passes;
    const char* text;
  } cases[] = {
      {"a&b", 4, 13, 1, "a&amp;b"},
      {"a&b", 4, 13, 0, "a&b"},
      {"a&b", 4, 13, 2, "a&amp;amp;b"},
      {"\"&'<>", 6, 13, 1, "&quot;&amp;&apos;&lt;&gt;"},
      {ustr, 0, 14, 1, "&lt;u&gt;"},
      {&ptr, 4, 48, 1, "&apos;q&apos;"},
      // Only the text within the size is taken, and only it is escaped.
      {"a&b&c", 3, 13, 1, "a&amp;"},
  };
  for (const auto& c : cases) {
    XGBufReAllocContent(buffer_, 64, FALSE);
    const XGValueOptions options = {0, c.passes};
    EXPECT_EQ(XGBufCatNodeValue(buffer_, c.value, c.size, c.type, &options), 0);
    EXPECT_EQ(text(), c.text);
  }
  // Without options nothing is escaped.
  XGBufReAllocContent(buffer_, 64, FALSE);
  EXPECT_EQ(XGBufCatNodeValue(buffer_, "a&b", 4, 13, nullptr), 0);
  EXPECT_EQ(text(), "a&b");
  // Numbers are never escaped: the passes apply to strings only.
  XGBufReAllocContent(buffer_, 64, FALSE);
  const u32 n = 7;
  const XGValueOptions passes = {0, 3};
  EXPECT_EQ(XGBufCatNodeValue(buffer_, &n, 4, 7, &passes), 0);
  EXPECT_EQ(text(), "7");
}

TEST_F(XmlBufferTest, ValuesUnderShortMemory) {
  const d64 big = 1e100;
  const u8 bytes[] = {1, 2, 3};
  const u16 ustr[] = {'x', '&', 0};
  const u32 n = 4096;
  // A null text means that the result is not compared.
  struct {
    const void* value;
    u32 size;
    u8 type;
    XGValueOptions options;
    const char* text;
  } cases[] = {
      {&n, 4, 7, {0x100, 0}, "1000000000000"},
      {&big, 8, 9, {0, 0}, nullptr},
      {bytes, 3, 12, {0x400, 0}, "0x01,0x02,0x03"},
      {"a&b", 4, 13, {0, 2}, "a&amp;amp;b"},
      {ustr, 0, 14, {0, 1}, "x&amp;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.type));
    ktr::test::sweep_allocation_failures(
        [&] {
          // This allocation takes part in the sweep too. When it is the one that fails there is no
          // content to read, hence the early return below.
          XGBufReAllocContent(buffer_, 256, FALSE);
          const bool bufferMade = buffer_->pStr != nullptr;
          s32 status = XGBufCatNodeValue(buffer_, c.value, c.size, c.type, &c.options);
          if (!bufferMade) return;
          if (status == 0) {
            if (c.text != nullptr) {
              EXPECT_EQ(text(), c.text);
            }
          } else {
            EXPECT_TRUE(status == 272 || status == -1) << status;
            // A value that fails must leave no part of itself behind, even when some of its text
            // was already converted.
            EXPECT_EQ(buffer_->length, 0u);
          }
        },
        [](u32) {});
  }
}

TEST(XmlEscape, EscapesEveryMarkupCharacter) {
  u32 size = 0;
  // The size is an output: the calls in these tests start it at 0, 4 and 1000 and get the full
  // result each time. It is set to the length without the terminator.
  astring* out = XGEscapeXMLUTF8Str("<a href=\"x\">'&'</a> caf\xC3\xA9", &size, 1);
  ASSERT_NE(out, nullptr);
  const std::string expected = "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt; caf\xC3\xA9";
  EXPECT_EQ(std::string(out), expected);
  EXPECT_EQ(size, expected.size());
  std::free(out);
}

TEST(XmlEscape, PassesRepeatAndStopAtSixteen) {
  // Each pass finds the single ampersand and makes it four characters longer, so 16 passes give 1
  // + 64 = 65. Larger counts give the same length, which shows the limit that keeps a huge count
  // from running on.
  struct {
    u32 passes;
    size_t length;  // of the escaped "&": 1 + 4 per pass
  } cases[] = {{1, 5}, {2, 9}, {16, 65}, {17, 65}, {20, 65}, {0xFFFFFFFFu, 65}};
  for (const auto& c : cases) {
    u32 size = 1000;
    astring* out = XGEscapeXMLUTF8Str("&", &size, c.passes);
    ASSERT_NE(out, nullptr) << c.passes;
    EXPECT_EQ(std::strlen(out), c.length) << c.passes;
    EXPECT_EQ(size, c.length) << c.passes;
    std::free(out);
  }
  u32 size = 4;
  astring* two = XGEscapeXMLUTF8Str("&", &size, 2);
  ASSERT_NE(two, nullptr);
  EXPECT_STREQ(two, "&amp;amp;");
  std::free(two);
}

TEST(XmlEscape, RefusedArguments) {
  u32 size = 10;
  EXPECT_EQ(XGEscapeXMLUTF8Str(nullptr, &size, 1), nullptr);
  EXPECT_EQ(XGEscapeXMLUTF8Str("a", nullptr, 1), nullptr);
  EXPECT_EQ(XGEscapeXMLUTF8Str("a", &size, 0), nullptr);
  // A refused call leaves the caller's size as it was.
  EXPECT_EQ(size, 10u);
  // An empty text escapes to an empty text.
  astring* empty = XGEscapeXMLUTF8Str("", &size, 3);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(size, 0u);
  std::free(empty);
}

TEST(XmlEscape, ShortMemoryGivesNullAndLeaksNothing) {
  ktr::test::sweep_allocation_failures(
      [] {
        u32 size = 0;
        // With three passes there are results in between, which must be freed when a later
        // allocation fails. Traced for one character, < becomes &lt;, then &amp;lt;, then
        // &amp;amp;lt;.
        astring* out = XGEscapeXMLUTF8Str("a<b>&c", &size, 3);
        if (ktr::test::allocation_failure_delivered()) {
          EXPECT_EQ(out, nullptr);
        } else {
          ASSERT_NE(out, nullptr);
          EXPECT_STREQ(out, "a&amp;amp;lt;b&amp;amp;gt;&amp;amp;amp;c");
        }
        std::free(out);
      },
      [](u32) {});
}

}  // namespace
