/* The service and asset tags through KTRBASHostTagControl: the texts as a
 * person reads them, and the stored forms the firmware keeps. */
#ifndef KTRBASCTL_TAGS_H
#define KTRBASCTL_TAGS_H

#include "ktrbasctl.h"

/* Which tag. */
#define TAG_SERVICE 0
#define TAG_ASSET 1

/* Reads a tag into text (HOST_TAG_BUFFER_SIZE bytes): CTL_EXIT_OK with
 * *status 0 and the text without its checksum byte or padding, or with the
 * failing status in *status; CTL_EXIT_NO_DEVICE when the entry point
 * refused. Nothing is printed but the missing device. */
int tag_read(Ctl* ctl, int which, char* text, s32* status);

/* Writes a tag (its stored form made from the text); exit code, failures
 * reported. */
int tag_write(Ctl* ctl, int which, const char* text);

#endif /* KTRBASCTL_TAGS_H */
