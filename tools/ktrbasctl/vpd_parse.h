/* Vital product data as PCI defines it: resources led by a tag, the
 * identifier string, the read-only and read-write fields of two-character
 * keywords, and the end tag. */
#ifndef KTRBASCTL_VPD_PARSE_H
#define KTRBASCTL_VPD_PARSE_H

#include <stddef.h>

#include <ktrbas/types.h>

typedef struct VpdField {
  char keyword[3];
  const u8* value;
  u8 length;
  int writable; /* from the read-write resource */
} VpdField;

#define VPD_MAX_FIELDS 64

typedef struct VpdInfo {
  const u8* identifier;
  size_t identifierLength;
  VpdField fields[VPD_MAX_FIELDS];
  unsigned fieldCount;
  int hasChecksum;  /* an RV field was found */
  int checksumGood; /* the bytes up to and including RV's first byte sum to 0 */
  int complete;     /* the end tag was reached inside the bytes */
} VpdInfo;

/* Parses length bytes; resources that run past the end stop the walk. */
void vpd_parse(const u8* bytes, size_t length, VpdInfo* info);

#endif /* KTRBASCTL_VPD_PARSE_H */
