/* Bytes as lines of hexadecimal pairs, sixteen to a line, each line led by
 * the offset of its first byte. */
#ifndef KTRBASCTL_HEXDUMP_H
#define KTRBASCTL_HEXDUMP_H

#include <stddef.h>
#include <stdio.h>

#include <ktrbas/types.h>

void hexdump(FILE* out, const char* indent, const u8* bytes, size_t length, u32 firstOffset);

#endif /* KTRBASCTL_HEXDUMP_H */
