/*
 * Walks a buffer of tagged resources front to back and fills a VpdInfo without allocating.
 * vpd_parse bounds each resource before parse_fields splits it into keyword fields. The identifier
 * and field values point into the caller's buffer, which must outlive them.
 */
#include "vpd_parse.h"

#include <string.h>

#define TAG_IDENTIFIER 0x02
#define TAG_READ_ONLY 0x10
#define TAG_READ_WRITE 0x11
#define TAG_END 0x0F

static void parse_fields(const u8* bytes, size_t start, size_t end, int writable, VpdInfo* info) {
  size_t at = start;
  while (at + 3 <= end) {
    u8 length = bytes[at + 2];
    if (at + 3 + length > end) return;
    if (bytes[at] == 'R' && bytes[at + 1] == 'V' && !writable) {
      u8 sum = 0;
      /* Summing starts at byte 0 of the whole buffer, not at start; i < end stops the read when a
         zero-length RV closes the resource. */
      for (size_t i = 0; i <= at + 3 && i < end; ++i) sum = (u8)(sum + bytes[i]);
      info->hasChecksum = 1;
      info->checksumGood = length >= 1 && sum == 0;
    } else if (info->fieldCount < VPD_MAX_FIELDS && !(bytes[at] == 'R' && bytes[at + 1] == 'W')) {
      VpdField* field = &info->fields[info->fieldCount++];
      field->keyword[0] = (char)bytes[at];
      field->keyword[1] = (char)bytes[at + 1];
      field->keyword[2] = '\0';
      field->value = bytes + at + 3;
      field->length = length;
      field->writable = writable;
    }
    at += 3 + (size_t)length;
  }
}

void vpd_parse(const u8* bytes, size_t length, VpdInfo* info) {
  memset(info, 0, sizeof *info);
  size_t at = 0;
  while (at < length) {
    u8 tag = bytes[at];
    size_t dataStart, dataLength;
    unsigned type;
    if (tag & 0x80) {
      if (at + 3 > length) return;
      type = tag & 0x7F;
      dataLength = (size_t)bytes[at + 1] | (size_t)bytes[at + 2] << 8;
      dataStart = at + 3;
    } else {
      /* A small tag packs type and length into one byte: 0x79 gives type 0x0F, length 1. */
      type = (tag >> 3) & 0x0F;
      dataLength = tag & 0x07;
      dataStart = at + 1;
    }
    /* Large tag 0x8F also yields type 0x0F, so bit 7 must be clear as well. */
    if (type == TAG_END && !(tag & 0x80)) {
      info->complete = 1;
      return;
    }
    if (dataStart + dataLength > length) return;
    if ((tag & 0x80) && type == TAG_IDENTIFIER) {
      info->identifier = bytes + dataStart;
      info->identifierLength = dataLength;
    } else if ((tag & 0x80) && (type == TAG_READ_ONLY || type == TAG_READ_WRITE)) {
      parse_fields(bytes, dataStart, dataStart + dataLength, type == TAG_READ_WRITE, info);
    }
    at = dataStart + dataLength;
  }
}
