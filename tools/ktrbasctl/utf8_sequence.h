/* UTF-8 as the tool's printers check it before they write text through. */
#ifndef KTRBASCTL_UTF8_SEQUENCE_H
#define KTRBASCTL_UTF8_SEQUENCE_H

#include <stddef.h>

/* Length of the UTF-8 sequence at text (at most left bytes, left >= 1), 0
 * when it is not a valid sequence. */
size_t ctl_utf8_sequence(const unsigned char* text, size_t left);

#endif /* KTRBASCTL_UTF8_SEQUENCE_H */
