/* Text that came from the machine (firmware strings, vital product data, the
 * BIOS version, tags) or from a file (event logs, INI files), written to a
 * terminal without letting it steer the terminal: every control byte, the
 * two-byte form of a C1 control and every byte that is not valid UTF-8 is
 * shown as a visible escape such as \x1B. Printable text, UTF-8 included, is
 * written as it is. JSON output escapes the same bytes as JSON requires
 * (json.c). */
#ifndef KTRBASCTL_SAFE_TEXT_H
#define KTRBASCTL_SAFE_TEXT_H

#include <stddef.h>
#include <stdio.h>

/* length bytes of text; a NUL among them is escaped too. */
void ctl_put_text_n(FILE* out, const char* text, size_t length);
/* A NUL-terminated text; NULL writes nothing. */
void ctl_put_text(FILE* out, const char* text);

#endif /* KTRBASCTL_SAFE_TEXT_H */
