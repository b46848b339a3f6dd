// The UCS2Str names of the UCS-2 string functions.
#include <ktrbas/text/unicode.h>
#include <ktrbas/text/wide_string.h>

extern "C" {

// Zero means equal. Any other result is a 16-bit difference held unsigned, so "a" against "b"
// gives 0xFFFF and a test for less than zero never holds.
u32 UCS2Strcmp(const ustring* a, const ustring* b) { return Uni_strcmp(a, b); }
ustring* UCS2Strrev(ustring* s) { return Uni_strrev(s); }
ustring* UCS2Strset(ustring* s, ustring c) { return Uni_strset(s, c); }
// Writes n units whatever s holds, past its terminator too, and adds none.
void UCS2Strnset(ustring* s, ustring c, u32 n) { Uni_strnset(s, c, n); }
// Takes no context argument: the position is kept in ___Uni_strtok, so finish one string before
// starting another.
ustring* UCS2Strtok_s(ustring* s, const ustring* delim) { return Uni_strtok(s, delim); }
u32 UCS2Strspn(const ustring* s, const ustring* set) { return Uni_strspn(s, set); }
u32 UCS2Strcspn(const ustring* s, const ustring* set) { return Uni_strcspn(s, set); }
ustring* UCS2Strchr(const ustring* s, ustring c) { return Uni_strchr(s, c); }
ustring* UCS2Strstr(const ustring* s, const ustring* t) { return Uni_strstr(s, t); }
void UCS2Strncpy(ustring* dst, const ustring* src, u32 n) { Uni_strncpy(dst, src, n); }
void UCS2Strncat(ustring* dst, const ustring* src, u32 n) { Uni_strncat(dst, src, n); }
void UCS2Strcat(ustring* dst, const ustring* src) { Uni_strcat(dst, src); }
void UCS2Strcpy(ustring* dst, const ustring* src) { Uni_strcpy(dst, src); }

}  // extern "C"
