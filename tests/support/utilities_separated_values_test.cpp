/*
 * Checks the conversions between separated lists and who owns their results. UTF8ConvertXSVToYSV
 * splits at one character, trims the items, drops empty ones and writes the new separator after
 * each item, while UTF8ConvertNSVToYSV reads zero-terminated items and writes separators between
 * them. The count is therefore the number of items in the first and of separators in the second;
 * both sizes include the terminator. A result belongs to the caller, who frees it with SMFreeMem.
 */
#include <ktrbas/support/memory.h>
#include <ktrbas/support/utilities.h>

#include <gtest/gtest.h>

#include <string>

#include "support/alloc_fault.h"

namespace {

// The result with its terminator as a byte string, so embedded zeros show.
std::string bytes_of(const astring* result, u32 size) { return std::string(result, size); }

struct XsvCase {
  std::string list;
  char from;
  char to;
  std::string expect;  // the result's bytes, terminator included
  u32 count;
};

TEST(UtilitiesSeparatedValues, SplitTrimAndRejoin) {
  using namespace std::string_literals;
  // The first list becomes a;b;c; with six characters and the terminator, so its size is 7 and its
  // count 3. A list without items still gives a result, one byte long, not null.
  for (const XsvCase& c : {
           XsvCase{"a, b,,c ", ',', ';', "a;b;c;\0"s, 3},
           XsvCase{"a, b,,c ", ',', '\0', "a\0b\0c\0\0"s, 3},  // a proper NUL-separated list
           XsvCase{",,,", ',', ';', "\0"s, 0},
           XsvCase{"", ',', ';', "\0"s, 0},
           XsvCase{" \t\r\n, ,", ',', ';', "\0"s, 0},  // items empty once trimmed are dropped
           XsvCase{"one", ',', '|', "one|\0"s, 1},
           XsvCase{"\tx y \n|z", '|', ',', "x y,z,\0"s, 2},  // only the edges are trimmed
           XsvCase{"a\vb, c", ',', ';', "a\vb;c;\0"s, 2},     // vertical tab is data
           XsvCase{"k=1 k=2", ' ', ',', "k=1,k=2,\0"s, 2},    // a blank as the separator
       }) {
    // No case expects 99, so an output left unset shows.
    u32 count = 99, size = 99;
    astring* result = UTF8ConvertXSVToYSV(c.list.c_str(), c.from, c.to, &count, &size);
    ASSERT_NE(result, nullptr) << c.list;
    EXPECT_EQ(bytes_of(result, size), c.expect) << c.list;
    EXPECT_EQ(count, c.count) << c.list;
    SMFreeMem(result);
  }
}

TEST(UtilitiesSeparatedValues, NulSeparatedToSeparated) {
  using namespace std::string_literals;
  std::string list = "a\0b\0c\0\0"s;
  u32 count = 99, size = 99;
  astring* result = UTF8ConvertNSVToYSV(list.data(), ',', &count, &size);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "a,b,c");
  EXPECT_EQ(count, 2u);  // the separators written
  EXPECT_EQ(size, 6u);
  SMFreeMem(result);

  std::string single = "only\0\0"s;
  result = UTF8ConvertNSVToYSV(single.data(), ',', &count, &size);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "only");
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(size, 5u);
  SMFreeMem(result);

  // A from of zero reads the list as NUL-separated.
  result = UTF8ConvertXSVToYSV(list.data(), '\0', ';', &count, &size);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "a;b;c");
  // With a from of zero the count follows the other function too: two separators for three items.
  EXPECT_EQ(count, 2u);
  SMFreeMem(result);

  // Null and empty are treated alike here, whereas UTF8ConvertXSVToYSV with a comma turns an empty
  // list into a one-byte result.
  for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
    count = size = 99;
    EXPECT_EQ(UTF8ConvertNSVToYSV(empty, ',', &count, &size), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(size, 0u);
  }
}

TEST(UtilitiesSeparatedValues, NullListAndOptionalOutputs) {
  u32 count = 99, size = 99;
  EXPECT_EQ(UTF8ConvertXSVToYSV(nullptr, ',', ';', &count, &size), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(UTF8ConvertXSVToYSV(nullptr, ',', ';', nullptr, nullptr), nullptr);

  astring* result = UTF8ConvertXSVToYSV("x,y", ',', ';', nullptr, nullptr);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "x;y;");
  SMFreeMem(result);
  // The literal's own terminator is the second zero that closes the list.
  result = UTF8ConvertNSVToYSV("x\0y\0", ',', nullptr, nullptr);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "x,y");
  SMFreeMem(result);

  // The SM form gives the same shape: trimmed items, a separator after each, four characters and
  // the terminator.
  result = SMUTF8ConvertXSVToYSV(" p ,q", ',', '+', &count, &size);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "p+q+");
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(size, 5u);
  SMFreeMem(result);
}

TEST(UtilitiesSeparatedValues, OutOfMemoryGivesNullAndLeaksNothing) {
  u32 count = 99, size = 99;
  astring* result = nullptr;
  // A run that was made to fail has nothing to free; result stays as it is for expectFailed to
  // check.
  auto freeUnlessFailed = [&] {
    if (!ktr::test::allocation_failure_delivered()) SMFreeMem(result);
  };
  auto expectFailed = [&](u32 k) {
    EXPECT_EQ(result, nullptr) << "allocation " << k;
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(size, 0u);
  };
  // The sweep's result is compared with two allocations here and with one for the zero-separated
  // conversion, so a change in how either function allocates has to be matched here.
  EXPECT_EQ(ktr::test::sweep_allocation_failures(
                [&] {
                  result = UTF8ConvertXSVToYSV("a,b", ',', ';', &count, &size);
                  freeUnlessFailed();
                },
                expectFailed),
            2u);
  EXPECT_EQ(ktr::test::sweep_allocation_failures(
                [&] {
                  result = UTF8ConvertNSVToYSV("a\0b\0", ',', &count, &size);
                  freeUnlessFailed();
                },
                expectFailed),
            1u);
}

}  // namespace
