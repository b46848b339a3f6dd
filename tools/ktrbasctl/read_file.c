/*
 * Reads until the stream ends, doubling a heap buffer as needed, so the file's size need not be
 * known beforehand.
 */
#include "read_file.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

int read_whole_file(const char* path, unsigned char** bytes, size_t* length) {
  FILE* file = fopen(path, "rbe");
  if (file == NULL) return -1;
  size_t room = 4096, used = 0;
  unsigned char* buffer = malloc(room + 1);
  while (buffer != NULL) {
    used += fread(buffer + used, 1, room - used, file);
    /* A short read means the end or an error, which ferror tells apart below. A file of exactly
       4096 bytes fills the buffer, so a second, empty read ends the loop. */
    if (used < room) break;
    room *= 2;
    unsigned char* grown = realloc(buffer, room + 1);
    if (grown == NULL) free(buffer);
    buffer = grown;
  }
  int failed = buffer == NULL || ferror(file);
  fclose(file);
  if (failed) {
    free(buffer);
    errno = buffer == NULL ? ENOMEM : EIO;
    return -1;
  }
  buffer[used] = '\0';
  *bytes = buffer;
  *length = used;
  return 0;
}
