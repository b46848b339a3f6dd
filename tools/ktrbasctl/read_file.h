/* A whole file read into memory. */
#ifndef KTRBASCTL_READ_FILE_H
#define KTRBASCTL_READ_FILE_H

#include <stddef.h>

/* The file's bytes (NUL-terminated for convenience) in *bytes, freed with
 * free; 0, or -1 with errno set. */
int read_whole_file(const char* path, unsigned char** bytes, size_t* length);

#endif /* KTRBASCTL_READ_FILE_H */
