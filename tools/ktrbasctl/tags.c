#include "tags.h"

#include "cmos_tokens.h"

#include <string.h>

/* The maker's tokens that locate the tags in CMOS, and the system ID bytes
 * of machines that keep them at fixed CMOS places instead. */
#define SERVICE_TAG_TOKEN 0xC003
#define ASSET_TAG_TOKEN 0xC000
#define LEGACY_SERVICE_LENGTH 6
#define LEGACY_ASSET_LENGTH 65

static u8 sum8(const u8* bytes, size_t length) {
  u8 sum = 0;
  for (size_t i = 0; i < length; ++i) sum = (u8)(sum + bytes[i]);
  return sum;
}

/* The readable text of a tag buffer, blanks at the end dropped. The forms
 * made from a stored service tag or an SMBIOS string end in an 8-bit sum of
 * the characters before it, which is dropped too; a sum of 0 is the NUL. */
static void readable(const u8* buffer, int withChecksum, char* text) {
  size_t length = strnlen((const char*)buffer, HOST_TAG_BUFFER_SIZE - 1);
  if (withChecksum && sum8(buffer, length) != 0 && length >= 2 && sum8(buffer, length - 1) == buffer[length - 1]) {
    --length;
  }
  while (length > 0 && buffer[length - 1] == ' ') --length;
  memcpy(text, buffer, length);
  text[length] = '\0';
}

static int legacy_layout(void) {
  u8 systemId = 0;
  u16 twoByte = 0;
  u32 family = 0;
  if (KTRBASHostInfoEx(&systemId, &twoByte, &family) != TRUE) return 0;
  return systemId == 0x65 || systemId == 0x6C || systemId == 0x72 || systemId == 0x78;
}

/* The stored length of a tag in the token layout: the token entry's third
 * byte holds it minus one. 0 when the token is missing. */
static u32 token_length(u16 id) {
  CmosToken token;
  return cmos_token_find(id, &token) ? (u32)token.entry.orValue + 1 : 0;
}

int tag_read(Ctl* ctl, int which, char* text, s32* status) {
  u8 buffer[HOST_TAG_BUFFER_SIZE + 2];
  memset(buffer, 0, sizeof buffer);
  text[0] = '\0';
  u32 operation = which == TAG_SERVICE ? HOST_TAG_READ_SERVICE_TAG : HOST_TAG_READ_ASSET_TAG;
  /* The entry point tells only success; ask the identity layer for the
   * status once the device is known to be attached. */
  if (!IsModuleDeviceAttached()) return ctl_no_device(ctl, "KTRBASHostTagControl");
  *status = HostTagControl(operation, buffer);
  /* An asset tag kept in CMOS is plain text; only the one taken from an
   * SMBIOS string carries a sum. */
  int withChecksum = which == TAG_SERVICE || (!legacy_layout() && token_length(ASSET_TAG_TOKEN) == 0);
  if (*status == 0) readable(buffer, withChecksum, text);
  return CTL_EXIT_OK;
}

/* The compressed form of a seven-character service tag in six bytes, as the
 * older models keep it: the first character with bit 7 set, the six others
 * as 5-bit codes in a big-endian word, their 8-bit sum. 0 when a character
 * has no code. */
static int compress_service_tag(const char* text, u8* stored) {
  static const char alphabet[] = "0123456789BCDFGHJKLMNPQRSTVWXYZ";
  if ((unsigned char)text[0] >= 0x80) return 0;
  u32 codes = 0;
  for (int i = 1; i < 7; ++i) {
    const char* at = strchr(alphabet, text[i]);
    if (text[i] == '\0' || at == NULL) return 0;
    codes = codes << 5 | (u32)(at - alphabet);
  }
  stored[0] = (u8)(text[0] | 0x80);
  stored[1] = (u8)(codes >> 24);
  stored[2] = (u8)(codes >> 16);
  stored[3] = (u8)(codes >> 8);
  stored[4] = (u8)codes;
  stored[5] = sum8(stored, 5);
  return 1;
}

int tag_write(Ctl* ctl, int which, const char* text) {
  const char* name = which == TAG_SERVICE ? "service tag" : "asset tag";
  if (!IsModuleDeviceAttached()) return ctl_no_device(ctl, "KTRBASHostTagControl");
  size_t length = strlen(text);
  u8 stored[HOST_TAG_BUFFER_SIZE + 2];
  memset(stored, 0, sizeof stored);
  u32 room;
  int legacy = legacy_layout();
  if (legacy) {
    room = which == TAG_SERVICE ? LEGACY_SERVICE_LENGTH : LEGACY_ASSET_LENGTH;
  } else {
    room = token_length(which == TAG_SERVICE ? SERVICE_TAG_TOKEN : ASSET_TAG_TOKEN);
    if (room == 0) return ctl_status_error(ctl, KTR_NOT_PRESENT, "this machine keeps no %s in CMOS", name);
  }
  if (room > HOST_TAG_BUFFER_SIZE) room = HOST_TAG_BUFFER_SIZE;
  if (which == TAG_SERVICE && legacy && length == 7) {
    /* Six bytes hold seven characters only compressed. */
    if (!compress_service_tag(text, stored)) {
      fprintf(ctl->err, "ktrbasctl: a seven-character service tag here holds digits and the consonants B to Z "
                        "after its first character\n");
      return CTL_EXIT_USAGE;
    }
  } else if (which == TAG_SERVICE) {
    /* Plain characters padded with blanks, then their 8-bit sum. */
    if (length == 0 || length > room - 1) {
      fprintf(ctl->err, "ktrbasctl: a service tag here holds 1 to %u characters\n", legacy ? 7u : (unsigned)(room - 1));
      return CTL_EXIT_USAGE;
    }
    memset(stored, ' ', room - 1);
    memcpy(stored, text, length);  // NOLINT(bugprone-not-null-terminated-result): a stored tag is blank-padded, not a C string
    stored[room - 1] = sum8(stored, room - 1);
  } else {
    /* Characters padded with NUL bytes. */
    if (length > room) {
      fprintf(ctl->err, "ktrbasctl: an asset tag here holds at most %u characters\n", (unsigned)room);
      return CTL_EXIT_USAGE;
    }
    memcpy(stored, text, length);  // NOLINT(bugprone-not-null-terminated-result): a stored tag is NUL-padded to its room, not a C string
  }
  for (size_t i = 0; i < length; ++i) {
    if ((unsigned char)text[i] < 0x20 || (unsigned char)text[i] > 0x7E) {
      fprintf(ctl->err, "ktrbasctl: a tag holds printable ASCII characters only\n");
      return CTL_EXIT_USAGE;
    }
  }
  s32 status = HostTagControl(which == TAG_SERVICE ? HOST_TAG_WRITE_SERVICE_TAG : HOST_TAG_WRITE_ASSET_TAG, stored);
  if (status != 0) return ctl_status_error(ctl, status, "writing the %s", name);
  return CTL_EXIT_OK;
}
