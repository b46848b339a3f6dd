/* One line of the structure listing, formatted by hand: the listing prints
 * one per structure, and fprintf's format parsing cost several times what
 * the rest of the command does for each. */
#ifndef KTRBASCTL_LISTING_LINE_H
#define KTRBASCTL_LISTING_LINE_H

#include <stdio.h>

/* Writes what fprintf(out, "0x%04X  %4u  %6u  %4u  %s\n", handle, type,
 * length, size, name) writes. */
void put_listing_line(FILE* out, unsigned handle, unsigned type, unsigned length, unsigned size, const char* name);

#endif /* KTRBASCTL_LISTING_LINE_H */
