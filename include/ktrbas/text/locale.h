/* Locale and language identifiers. */
#ifndef KTRBAS_TEXT_LOCALE_H
#define KTRBAS_TEXT_LOCALE_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* The default language: 0x409, "en_US". */
#define KTR_LANGID_DEFAULT 0x409u

/* The locale name of a language ID (a constant text); "en_US" for an ID the
 * library does not know. */
KTRBAS_API const astring* GetLocaleNameFromLangID(u32 langID);

/* The language ID of a locale name, compared exactly (case-sensitive, whole
 * name). status (may be NULL) receives 0 for a known name, else -1 and the
 * result is the default language. */
KTRBAS_API u32 GetLangIDFromLocaleName(const astring* localeName, s32* status);

/* The language of the process: that of the "LANG" environment variable when
 * it is set, else the default language. */
KTRBAS_API u32 GetLocalLanguageID(void);

/* A heap copy (released with free or SMFreeMem) of the locale name of
 * GetLocalLanguageID(), or NULL when memory is short. */
KTRBAS_API astring* GetOSLocaleName(void);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_TEXT_LOCALE_H */
