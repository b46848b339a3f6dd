// Re-entrant tokenizers with the caller's context.
#include <ktrbas/text/wide_string.h>

#include <cstring>
#include <cwchar>

extern "C" {

// The C library's tokenizers dereference a NULL context, or a NULL saved
// position when asked to continue; those calls end the tokenization instead.
astring* strtok_s(astring* s, const astring* delim, astring** context) {
  if (delim == nullptr || context == nullptr) return nullptr;
  if (s == nullptr && *context == nullptr) return nullptr;
  return strtok_r(s, delim, context);
}

wchar_t* wcstok_s(wchar_t* s, const wchar_t* delim, wchar_t** context) {
  if (delim == nullptr || context == nullptr) return nullptr;
  if (s == nullptr && *context == nullptr) return nullptr;
  return std::wcstok(s, delim, context);
}

}  // extern "C"
