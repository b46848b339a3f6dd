// Language IDs and the short locale names the suite uses for them.
#include <ktrbas/text/locale.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "support/heap_block.h"

namespace {

struct Language {
  u32 id;
  const char* name;
};

// Korean is 0x812 here, not the 0x412 other numberings use: localized files
// of the suite are stored under this ID.
constexpr std::array<Language, 10> kLanguages{{
    {0x404, "zh_TW"},
    {0x407, "de"},
    {0x409, "en_US"},
    {0x40A, "es"},
    {0x40C, "fr"},
    {0x411, "ja"},
    {0x416, "pt_BR"},
    {0x804, "zh"},
    {0x809, "en_GB"},
    {0x812, "ko"},
}};

constexpr const char* kDefaultLocaleName = "en_US";

}  // namespace

extern "C" {

const astring* GetLocaleNameFromLangID(u32 langID) {
  for (const Language& language : kLanguages) {
    if (language.id == langID) return language.name;
  }
  return kDefaultLocaleName;
}

u32 GetLangIDFromLocaleName(const astring* localeName, s32* status) {
  if (localeName != nullptr) {
    std::string_view name(localeName);
    for (const Language& language : kLanguages) {
      if (name == language.name) {
        if (status != nullptr) *status = 0;
        return language.id;
      }
    }
  }
  if (status != nullptr) *status = -1;
  return KTR_LANGID_DEFAULT;
}

u32 GetLocalLanguageID(void) {
  const char* lang = std::getenv("LANG");
  if (lang == nullptr) return KTR_LANGID_DEFAULT;
  return GetLangIDFromLocaleName(lang, nullptr);
}

astring* GetOSLocaleName(void) {
  return ktr::heap_copy(GetLocaleNameFromLangID(GetLocalLanguageID()));
}

}  // extern "C"
