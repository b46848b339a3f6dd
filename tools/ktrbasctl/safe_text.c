/*
 * Walks the text one UTF-8 sequence at a time and writes each sequence either unchanged or as one
 * visible escape per byte.
 */
#include "safe_text.h"

#include <string.h>

#include "utf8_sequence.h"

static void put_escape(FILE* out, unsigned char byte) { fprintf(out, "\\x%02X", byte); }

void ctl_put_text_n(FILE* out, const char* text, size_t length) {
  const unsigned char* bytes = (const unsigned char*)text;
  size_t i = 0;
  while (i < length) {
    unsigned char c = bytes[i];
    size_t sequence = ctl_utf8_sequence(bytes + i, length - i);
    /* C1 controls (U+0080 to U+009F) act as escapes on some terminals. */
    int c1 = sequence == 2 && c == 0xC2 && bytes[i + 1] < 0xA0;
    /* Newline and tab are below 0x20, so they come out as \x0A and \x09. An invalid byte is
       escaped alone and the scan resumes at the next byte, which keeps valid text after it
       readable. */
    if (c < 0x20 || c == 0x7F || sequence == 0 || c1) {
      size_t n = sequence == 0 ? 1 : sequence;
      for (size_t k = 0; k < n; ++k) put_escape(out, bytes[i + k]);
      i += n;
      continue;
    }
    fwrite(bytes + i, 1, sequence, out);
    i += sequence;
  }
}

void ctl_put_text(FILE* out, const char* text) {
  if (text != NULL) ctl_put_text_n(out, text, strlen(text));
}
