// Uni_strtok: a strtok for ustrings with one saved position for the whole
// process, kept in an exported variable as callers of the old interface expect.
#include <ktrbas/text/wide_string.h>

extern "C" {

ustring* ___Uni_strtok = nullptr;

ustring* Uni_strtok(ustring* s, const ustring* delim) {
  ustring* start = s != nullptr ? s : ___Uni_strtok;
  if (start == nullptr) return nullptr;

  start += Uni_strspn(start, delim);
  if (*start == 0) {
    ___Uni_strtok = nullptr;
    return nullptr;
  }

  ustring* end = Uni_strpbrk(start, delim);
  if (end != nullptr) {
    *end = 0;
    ___Uni_strtok = end + 1;
  } else {
    ___Uni_strtok = nullptr;
  }
  return start;
}

}  // extern "C"
