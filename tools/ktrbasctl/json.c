#include "json.h"

#include "utf8_sequence.h"

void json_start(Json* json, FILE* out) {
  json->out = out;
  json->depth = 0;
  json->count[0] = 0;
}

static void write_escaped(FILE* out, const unsigned char* text, size_t length);

/* The comma before a member and its key. */
static void member(Json* json, const char* key) {
  /* The first member of a level finds 0 and gets no comma; each later one finds more and does. */
  if (json->count[json->depth]++ > 0) fputc(',', json->out);
  if (key != NULL) {
    size_t n = 0;
    while (key[n] != '\0') ++n;
    write_escaped(json->out, (const unsigned char*)key, n);
    fputc(':', json->out);
  }
}

static void open_level(Json* json, const char* key, char bracket) {
  /* The container counts as a member of its parent before the new level starts at 0, so a sibling
     after its end gets a comma. */
  member(json, key);
  fputc(bracket, json->out);
  if (json->depth + 1 < JSON_MAX_DEPTH) json->count[++json->depth] = 0;
}

static void close_level(Json* json, char bracket) {
  if (json->depth > 0) json->depth--;
  fputc(bracket, json->out);
}

void json_object_begin(Json* json, const char* key) { open_level(json, key, '{'); }
void json_object_end(Json* json) { close_level(json, '}'); }
void json_array_begin(Json* json, const char* key) { open_level(json, key, '['); }
void json_array_end(Json* json) { close_level(json, ']'); }

static void write_escaped(FILE* out, const unsigned char* text, size_t length) {
  fputc('"', out);
  size_t i = 0;
  while (i < length) {
    unsigned char c = text[i];
    size_t sequence = ctl_utf8_sequence(text + i, length - i);
    if (c == '"' || c == '\\') {
      fputc('\\', out);
      fputc(c, out);
    } else if (c == '\n') {
      fputs("\\n", out);
    } else if (c == '\r') {
      fputs("\\r", out);
    } else if (c == '\t') {
      fputs("\\t", out);
    } else if (c < 0x20 || c == 0x7F || sequence == 0) {
      fprintf(out, "\\u%04x", c);
    } else if (sequence == 2 && c == 0xC2 && text[i + 1] < 0xA0) {
      /* A C1 control, escaped as its code point like the C0 ones. */
      fprintf(out, "\\u%04x", text[i + 1]);
      i += 2;
      continue;
    } else {
      fwrite(text + i, 1, sequence, out);
      i += sequence;
      continue;
    }
    ++i;
  }
  fputc('"', out);
}

void json_string_n(Json* json, const char* key, const char* value, size_t length) {
  member(json, key);
  write_escaped(json->out, (const unsigned char*)value, length);
}

void json_string(Json* json, const char* key, const char* value) {
  /* A missing text becomes a bare null, unlike an empty one, which becomes a pair of quotes. */
  if (value == NULL) {
    json_null(json, key);
    return;
  }
  size_t n = 0;
  while (value[n] != '\0') ++n;
  member(json, key);
  write_escaped(json->out, (const unsigned char*)value, n);
}

void json_uint(Json* json, const char* key, uint64_t value) {
  member(json, key);
  fprintf(json->out, "%llu", (unsigned long long)value);
}

void json_int(Json* json, const char* key, int64_t value) {
  member(json, key);
  fprintf(json->out, "%lld", (long long)value);
}

void json_bool(Json* json, const char* key, int value) {
  member(json, key);
  fputs(value ? "true" : "false", json->out);
}

void json_null(Json* json, const char* key) {
  member(json, key);
  fputs("null", json->out);
}

void json_hex(Json* json, const char* key, const uint8_t* bytes, size_t length) {
  member(json, key);
  fputc('"', json->out);
  for (size_t i = 0; i < length; ++i) fprintf(json->out, "%02x", bytes[i]);
  fputc('"', json->out);
}

void json_finish(Json* json) {
  fputc('\n', json->out);
  fflush(json->out);
}
