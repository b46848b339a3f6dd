/*
 * Follows an XML text buffer through its life: allocation, growth by appending, replacement of its
 * content, and release with the content either freed or handed to the caller. The length counts
 * the text without its terminator, while the capacity has to hold both. Several tests make
 * allocations fail through the ktr::test helpers, to check that a failure leaves the buffer in a
 * state that can still be freed.
 */
#include <ktrbas/support/memory.h>
#include <ktrbas/text/xmlbuf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/alloc_fault.h"

namespace {

constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Takes the recorded length and not the first NUL, so a length out of step with the text shows as
// a mismatch. The buffer must have content.
std::string content(const SSUTF8Str* buffer) { return std::string(buffer->pStr, buffer->length); }

TEST(XmlBuffer, AllocGivesAtLeast64BytesAndTheHeaderOnRequest) {
  SSUTF8Str* plain = XGBufAlloc(10, FALSE);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->capacity, 64u);
  EXPECT_EQ(plain->length, 0u);
  EXPECT_STREQ(plain->pStr, "");
  XGBufFree(plain, FALSE);

  SSUTF8Str* withHeader = XGBufAlloc(10, TRUE);
  ASSERT_NE(withHeader, nullptr);
  // The header is 38 bytes long, and its terminator is not counted.
  EXPECT_EQ(withHeader->length, 38u);
  EXPECT_EQ(content(withHeader), kHeader);
  XGBufFree(withHeader, FALSE);

  // Only exactly TRUE asks for the header; a large size is kept.
  SSUTF8Str* other = XGBufAlloc(1000, 2);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->capacity, 1000u);
  EXPECT_EQ(other->length, 0u);
  XGBufFree(other, FALSE);
}

TEST(XmlBuffer, FreeWithKeepHandsOutTheContent) {
  SSUTF8Str* buffer = XGBufAlloc(0, TRUE);
  ASSERT_NE(buffer, nullptr);
  // The size 2 for a one-letter text counts its terminator.
  ASSERT_EQ(XGBufCatNode(buffer, "A", nullptr, "x", 2, 13, nullptr), 0);
  // With TRUE the content outlives the buffer and belongs to the caller, who gives it back with
  // XGBufFreeContent.
  astring* text = XGBufFree(buffer, TRUE);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), std::string(kHeader) + "<A>x</A>");
  XGBufFreeContent(text);  // LeakSanitizer checks nothing is left
  XGBufFreeContent(nullptr);

  buffer = XGBufAlloc(0, FALSE);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(XGBufFree(buffer, 2), nullptr);  // not exactly TRUE: content freed
  EXPECT_EQ(XGBufFree(nullptr, TRUE), nullptr);
}

TEST(XmlBuffer, ReAllocContentStartsOver) {
  SSUTF8Str* buffer = XGBufAlloc(64, FALSE);
  ASSERT_NE(buffer, nullptr);
  XGBufCatBeginNode(buffer, "Old", nullptr);
  astring* text = XGBufReAllocContent(buffer, 200, TRUE);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text, buffer->pStr);
  EXPECT_EQ(buffer->capacity, 200u);
  EXPECT_EQ(content(buffer), kHeader);

  text = XGBufReAllocContent(buffer, 16, FALSE);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(buffer->length, 0u);
  // A small content still grows as text is added.
  XGBufCatNode(buffer, "Element", nullptr, "a longer value than sixteen bytes", 34, 13, nullptr);
  EXPECT_EQ(content(buffer), "<Element>a longer value than sixteen bytes</Element>");

  // Size 0: no content, and appends do nothing until a new one is given.
  EXPECT_EQ(XGBufReAllocContent(buffer, 0, TRUE), nullptr);
  EXPECT_EQ(buffer->pStr, nullptr);
  // The status is 0 although nothing was appended, so a caller learns of missing content from pStr
  // and not from the status.
  EXPECT_EQ(XGBufCatBeginNode(buffer, "A", nullptr), 0);
  EXPECT_EQ(buffer->pStr, nullptr);
  EXPECT_NE(XGBufReAllocContent(buffer, 64, FALSE), nullptr);
  EXPECT_EQ(XGBufReAllocContent(nullptr, 64, FALSE), nullptr);
  XGBufFree(buffer, FALSE);
}

TEST(XmlBuffer, GrowsAsTextIsAppended) {
  SSUTF8Str* buffer = XGBufAlloc(64, FALSE);
  ASSERT_NE(buffer, nullptr);
  std::string expected;
  // The elements add up to 32890 bytes, from a start of 64, so the content has to grow on the way
  // and keep the earlier text each time.
  for (u32 i = 0; i < 2000; ++i) {
    ASSERT_EQ(XGBufCatNode(buffer, "Item", nullptr, &i, 4, 7, nullptr), 0);
    expected += "<Item>" + std::to_string(i) + "</Item>";
  }
  EXPECT_EQ(content(buffer), expected);
  EXPECT_GE(buffer->capacity, buffer->length + 1);
  XGBufFree(buffer, FALSE);
}

TEST(XmlBuffer, AllocUnderShortMemory) {
  ktr::test::sweep_allocation_failures(
      [] {
        SSUTF8Str* buffer = XGBufAlloc(100, TRUE);
        // Whichever allocation fails, the caller must get NULL and not a buffer without content.
        // The free below then receives NULL, which it accepts.
        if (ktr::test::allocation_failure_delivered()) {
          EXPECT_EQ(buffer, nullptr);
        } else {
          ASSERT_NE(buffer, nullptr);
          EXPECT_EQ(content(buffer), kHeader);
        }
        XGBufFree(buffer, FALSE);
      },
      [](u32) {});
  SSUTF8Str* buffer = XGBufAlloc(100, FALSE);
  ASSERT_NE(buffer, nullptr);
  // One makes the next allocation fail, and zero ends the setting, so that later calls work again.
  ktr::test::fail_nth_allocation(1);
  EXPECT_EQ(XGBufReAllocContent(buffer, 100, TRUE), nullptr);
  ktr::test::fail_nth_allocation(0);
  // The old content is not kept when the new one cannot be had, so a caller cannot fall back on
  // the earlier text.
  EXPECT_EQ(buffer->pStr, nullptr);
  XGBufFree(buffer, FALSE);
}

// A buffer that cannot grow keeps well-formed text: a tag is appended whole
// or not at all.
TEST(XmlBuffer, TagsAreAppendedWholeOrNotAtAll) {
  SSUTF8Str* buffer = XGBufAlloc(64, FALSE);
  ASSERT_NE(buffer, nullptr);
  // A name of 100 letters does not fit in 64 bytes, which forces the append to ask for memory.
  const std::string name(100, 'n');
  ktr::test::fail_nth_allocation(1);
  // A tag that was left out still returns 0, so the unchanged length is the sign of it.
  EXPECT_EQ(XGBufCatBeginNode(buffer, name.c_str(), nullptr), 0);
  ktr::test::fail_nth_allocation(0);
  EXPECT_EQ(buffer->length, 0u);
  ktr::test::sweep_allocation_failures(
      [&] {
        // The buffer is kept from one run to the next and may already hold end tags, so the growth
        // is measured and not the total.
        const u32 before = buffer->length;
        EXPECT_EQ(XGBufCatEndNode(buffer, name.c_str()), 0);
        const u32 added = buffer->length - before;
        // An end tag is the name and three more characters, so 103 bytes are added or none.
        EXPECT_TRUE(added == 0 || added == name.size() + 3) << added;
      },
      [](u32) {});
  XGBufFree(buffer, FALSE);
}

}  // namespace
