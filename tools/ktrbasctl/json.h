/* A small streaming JSON writer: objects and arrays nest, commas and string
 * escapes are handled here, and the document ends with a line feed. */
#ifndef KTRBASCTL_JSON_H
#define KTRBASCTL_JSON_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#define JSON_MAX_DEPTH 16

typedef struct Json {
  FILE* out;
  int depth;
  int count[JSON_MAX_DEPTH]; /* members written so far at each level */
} Json;

void json_start(Json* json, FILE* out);
/* key is NULL inside an array and for the document itself. */
void json_object_begin(Json* json, const char* key);
void json_object_end(Json* json);
void json_array_begin(Json* json, const char* key);
void json_array_end(Json* json);
void json_string(Json* json, const char* key, const char* value);
/* Bytes that may hold anything: invalid UTF-8 and control bytes are escaped
 * as \u00XX of their byte values. */
void json_string_n(Json* json, const char* key, const char* value, size_t length);
void json_uint(Json* json, const char* key, uint64_t value);
void json_int(Json* json, const char* key, int64_t value);
void json_bool(Json* json, const char* key, int value);
void json_null(Json* json, const char* key);
/* Bytes as a string of lower-case hexadecimal digit pairs. */
void json_hex(Json* json, const char* key, const uint8_t* bytes, size_t length);
/* Closes what is open and ends the document. */
void json_finish(Json* json);

#endif /* KTRBASCTL_JSON_H */
