/*
 * Checks the mapping between numeric language IDs and locale names in both directions, and the
 * language chosen from the LANG environment variable. A table of ten pairs drives the two-way
 * check, while IDs and names outside it must fall back to 0x409 and "en_US". Tests that depend on
 * LANG change it through a scoped guard, so the former value is back before the next case runs.
 * GetOSLocaleName hands out a heap copy, which the tests release with free.
 */
#include <ktrbas/text/locale.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/alloc_fault.h"

namespace {

struct LanguageCase {
  u32 id;
  const char* name;
};

constexpr LanguageCase kTable[] = {
    {0x404, "zh_TW"}, {0x407, "de"}, {0x409, "en_US"}, {0x40A, "es"}, {0x40C, "fr"},
    {0x411, "ja"},    {0x416, "pt_BR"}, {0x804, "zh"}, {0x809, "en_GB"}, {0x812, "ko"},
};

// Sets or unsets LANG for one test and puts the old value back.
class ScopedLang {
 public:
  explicit ScopedLang(const char* value) {
    // The text is copied because setenv may invalidate the pointer getenv returned. A variable
    // that was unset leaves saved_ empty, which keeps it apart from one set to "".
    if (const char* old = std::getenv("LANG")) saved_ = old;
    if (value != nullptr) {
      setenv("LANG", value, 1);
    } else {
      unsetenv("LANG");
    }
  }
  ~ScopedLang() {
    if (saved_) {
      setenv("LANG", saved_->c_str(), 1);
    } else {
      unsetenv("LANG");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(LocaleLanguageId, EveryTableEntryTranslatesBothWays) {
  for (const LanguageCase& c : kTable) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(GetLocaleNameFromLangID(c.id), c.name);
    // 99 is neither of the expected statuses, so a call that left status alone would show.
    s32 status = 99;
    EXPECT_EQ(GetLangIDFromLocaleName(c.name, &status), c.id);
    EXPECT_EQ(status, 0);
  }
}

TEST(LocaleLanguageId, UnknownIdsGiveTheDefaultName) {
  // 0x412 shares its low byte with 0x812 ("ko") and still gets the default, so matching on part of
  // an ID would fail here.
  for (u32 id : {0x412u, 0u, 0x408u, 0x40Bu, 0x1409u, 0xFFFFFFFFu, 0x80000409u}) {
    SCOPED_TRACE(id);
    EXPECT_STREQ(GetLocaleNameFromLangID(id), "en_US");
  }
}

TEST(LocaleLanguageId, OnlyExactNamesMatch) {
  const char* unknown[] = {"EN_US", "en_us", "en", "en_US.UTF-8", "de_DE", "ko ", " ko", "",
                           "zh_TWx", "pt", "C", "POSIX"};
  for (const char* name : unknown) {
    SCOPED_TRACE(name);
    s32 status = 99;
    EXPECT_EQ(GetLangIDFromLocaleName(name, &status), 0x409u);
    // The ID cannot tell an unknown name from "en_US", since both give 0x409; the status can.
    EXPECT_EQ(status, -1);
  }
}

TEST(LocaleLanguageId, NullArgumentsAreTolerated) {
  s32 status = 99;
  EXPECT_EQ(GetLangIDFromLocaleName(nullptr, &status), 0x409u);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(GetLangIDFromLocaleName("ja", nullptr), 0x411u);
  EXPECT_EQ(GetLangIDFromLocaleName("xx", nullptr), 0x409u);
}

TEST(LocaleLanguageId, LocalLanguageFollowsLang) {
  struct {
    const char* lang;  // nullptr: unset
    u32 id;
    const char* name;
  } cases[] = {
      {"zh_TW", 0x404, "zh_TW"},     {"ko", 0x812, "ko"},         {"en_GB", 0x809, "en_GB"},
      {nullptr, 0x409, "en_US"},     {"", 0x409, "en_US"},        {"en_US.UTF-8", 0x409, "en_US"},
      {"de_DE", 0x409, "en_US"},     {"de", 0x407, "de"},         {"fr_FR.ISO-8859-1", 0x409, "en_US"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang ? c.lang : "(unset)");
    // Built anew in each pass, so LANG is restored even when the ASSERT below leaves the test
    // early.
    ScopedLang lang(c.lang);
    // LANG is matched as a whole: "fr_FR.ISO-8859-1" is not shortened to "fr" but gives the
    // default 0x409.
    EXPECT_EQ(GetLocalLanguageID(), c.id);
    astring* copy = GetOSLocaleName();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, c.name);
    // A copy, not the table's own text.
    EXPECT_NE(copy, GetLocaleNameFromLangID(c.id));
    std::free(copy);
  }
}

TEST(LocaleLanguageId, OsLocaleNameIsNullWhenMemoryIsShort) {
  ScopedLang lang("ja");
  u32 made = ktr::test::sweep_allocation_failures(
      [] {
        astring* copy = GetOSLocaleName();
        if (ktr::test::allocation_failure_delivered()) {
          EXPECT_EQ(copy, nullptr);
        } else {
          ASSERT_NE(copy, nullptr);
          EXPECT_STREQ(copy, "ja");
        }
        // free accepts null, so the failed and the successful run can share this call.
        std::free(copy);
      },
      [](u32) {});
  EXPECT_EQ(made, 1u);
}

}  // namespace
