/*
 * Turns an event log, either XML or UTF-16 text, into an array of LogEvent records whose fields
 * are separate heap texts. Both parsers clear the output, append events with add_event and fill
 * the fields with copied texts, using empty ones for what the log lacks. On failure they return -1
 * and leave the events gathered so far in the output, so log_events_free is needed then as well as
 * after success.
 */
#include "log_events.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char* copy_text(const char* text, size_t length) {
  char* copy = malloc(length + 1);
  if (copy == NULL) return NULL;
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

/* Every field of the event, in the order of the struct. */
static char** event_field(LogEvent* event, size_t i) {
  /* log_parse_xml fills the fields by this index, so its names table must keep the same order;
     event_free and event_complete rely on the NULL past the end to stop. */
  char** fields[] = {&event->timeStamp, &event->dateTime, &event->computer, &event->type,
                     &event->id,        &event->messageId, &event->link,   &event->userInfo,
                     &event->source,    &event->category,  &event->description, &event->data};
  return i < sizeof fields / sizeof fields[0] ? fields[i] : NULL;
}

static void event_free(LogEvent* event) {
  for (size_t i = 0; event_field(event, i) != NULL; ++i) {
    free(*event_field(event, i));
    *event_field(event, i) = NULL;
  }
}

/* Fills the fields left NULL with empty texts; -1 when memory ran out. */
static int event_complete(LogEvent* event) {
  for (size_t i = 0; event_field(event, i) != NULL; ++i) {
    /* Each empty text is its own allocation, because event_free frees every field. */
    if (*event_field(event, i) == NULL && (*event_field(event, i) = copy_text("", 0)) == NULL) return -1;
  }
  return 0;
}

/* realloc may move the array, so pointers to earlier events are invalid after this call. The new
   event is zeroed and counted at once, which lets log_events_free handle one that is only partly
   filled. */
static LogEvent* add_event(LogEvents* out) {
  LogEvent* grown = realloc(out->events, (out->count + 1) * sizeof *grown);
  if (grown == NULL) return NULL;
  out->events = grown;
  memset(&grown[out->count], 0, sizeof grown[0]);
  return &grown[out->count++];
}

void log_events_free(LogEvents* events) {
  for (size_t i = 0; i < events->count; ++i) event_free(&events->events[i]);
  free(events->events);
  events->events = NULL;
  events->count = 0;
}

/* Apart from 0 the values are single bits, not a running number, so 3 has no name and gives NULL,
   as does any other unlisted value. */
const char* log_type_name(unsigned type) {
  switch (type) {
    case 0:
      return "None";
    case 1:
      return "Error";
    case 2:
      return "Warning";
    case 4:
      return "Information";
    case 8:
      return "Audit Success";
    case 16:
      return "Audit Failure";
    default:
      return NULL;
  }
}

/* --- The XML log --- */

static const char* find(const char* from, const char* end, const char* text) {
  size_t length = strlen(text);
  /* The log is bounded by end and need not have a terminating NUL, so the search compares by
     length instead of using strstr. */
  for (const char* at = from; at + length <= end; ++at) {
    if (memcmp(at, text, length) == 0) return at;
  }
  return NULL;
}

/* The text of an element's value with the five entities and character
 * references undone. */
static char* unescape(const char* text, size_t length) {
  /* Every replacement is shorter than what it replaces, so the input's length is room enough. */
  char* out = malloc(length + 1);
  if (out == NULL) return NULL;
  size_t n = 0;
  static const struct {
    const char* entity;
    char c;
  } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  /* A single pass, so the text &amp;lt; becomes &lt; and is not undone a second time. */
  for (size_t i = 0; i < length;) {
    int replaced = 0;
    if (text[i] == '&') {
      for (size_t e = 0; e < sizeof entities / sizeof entities[0]; ++e) {
        size_t el = strlen(entities[e].entity);
        if (i + el <= length && memcmp(text + i, entities[e].entity, el) == 0) {
          out[n++] = entities[e].c;
          i += el;
          replaced = 1;
          break;
        }
      }
      if (!replaced && i + 3 < length && text[i + 1] == '#') {
        size_t j = i + 2;
        unsigned value = 0;
        int hex = text[j] == 'x';
        if (hex) ++j;
        size_t digits = 0;
        /* At most six digits are read, which keeps value from overflowing. */
        for (; j < length && text[j] != ';' && digits < 6; ++j, ++digits) {
          char c = text[j];
          int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                   : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
          if (d < 0) break;
          value = value * (hex ? 16 : 10) + (unsigned)d;
        }
        /* Only ASCII references are replaced: &#65; becomes A, while &#233; is copied as it
           stands, since one char could not hold its UTF-8 form. */
        if (j < length && text[j] == ';' && digits > 0 && value > 0 && value < 0x80) {
          out[n++] = (char)value;
          i = j + 1;
          replaced = 1;
        }
      }
    }
    if (!replaced) out[n++] = text[i++];
  }
  out[n] = '\0';
  return out;
}

/* The value of the first element called name within [from, end), or an
 * empty text when it is missing or empty ("<Name></Name>" or "<Name/>"). */
static char* element(const char* from, const char* end, const char* name) {
  char open[48], close[48];
  snprintf(open, sizeof open, "<%s>", name);
  snprintf(close, sizeof close, "</%s>", name);
  const char* start = find(from, end, open);
  if (start == NULL) return copy_text("", 0);
  start += strlen(open);
  const char* stop = find(start, end, close);
  if (stop == NULL) return copy_text("", 0);
  return unescape(start, (size_t)(stop - start));
}

int log_parse_xml(const char* bytes, size_t length, LogEvents* out) {
  static const char* const names[] = {"TimeStamp", "DateTime", "ComputerName", "Type",     "ID",          "EnhMsgID",
                                      "Link",      "UserInfo", "Source",       "Category", "Description", "Data"};
  memset(out, 0, sizeof *out);
  const char* end = bytes + length;
  const char* at = bytes;
  for (;;) {
    const char* start = find(at, end, "<LogEntry>");
    if (start == NULL) return 0;
    const char* stop = find(start, end, "</LogEntry>");
    if (stop == NULL) return 0;  /* a cut entry at the end is not an event */
    LogEvent* event = add_event(out);
    if (event == NULL) return -1;
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
      if ((*event_field(event, i) = element(start, stop, names[i])) == NULL) return -1;
    }
    at = stop + strlen("</LogEntry>");
  }
}

/* --- The text log --- */

/* UTF-16 little-endian to UTF-8; lone surrogates become U+FFFD. */
static char* utf8_from_units(const unsigned char* bytes, size_t length, size_t* outLength) {
  /* The division drops an odd last byte. A unit needs at most three bytes of UTF-8, which gives
     the size of the buffer with its terminator. */
  size_t units = length / 2;
  char* out = malloc(units * 3 + 1);
  if (out == NULL) return NULL;
  size_t n = 0;
  for (size_t i = 0; i < units; ++i) {
    unsigned c = bytes[2 * i] | bytes[2 * i + 1] << 8;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
      unsigned low = bytes[2 * i + 2] | bytes[2 * i + 3] << 8;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        /* The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and the extra step of i
           skips its second half. */
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    /* A pair joined above is at least 0x10000, so only a surrogate without its partner is caught
       here. */
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    if (c < 0x80) {
      out[n++] = (char)c;
    } else if (c < 0x800) {
      out[n++] = (char)(0xC0 | c >> 6);
      out[n++] = (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[n++] = (char)(0xE0 | c >> 12);
      out[n++] = (char)(0x80 | ((c >> 6) & 0x3F));
      out[n++] = (char)(0x80 | (c & 0x3F));
    } else {
      /* Four bytes: the room of two units (six bytes) covers it. */
      out[n++] = (char)(0xF0 | c >> 18);
      out[n++] = (char)(0x80 | ((c >> 12) & 0x3F));
      out[n++] = (char)(0x80 | ((c >> 6) & 0x3F));
      out[n++] = (char)(0x80 | (c & 0x3F));
    }
  }
  out[n] = '\0';
  *outLength = n;
  return out;
}

/* The text after a label at the start of a line, or NULL. */
static const char* after_label(const char* line, const char* label) {
  size_t length = strlen(label);
  return strncmp(line, label, length) == 0 ? line + length : NULL;
}

/* Appends a line to a heap text, with a line feed between lines. */
static int append_line(char** text, const char* line) {
  size_t old = *text != NULL ? strlen(*text) : 0;
  size_t add = strlen(line);
  /* The 2 extra bytes are for the line feed and the terminator. When realloc fails, the old text
     stays in place, to be freed with its event. */
  char* grown = realloc(*text, old + add + 2);
  if (grown == NULL) return -1;
  /* An empty text gets no line feed, so blank lines at the start vanish while later ones are kept. */
  if (old > 0) grown[old++] = '\n';
  memcpy(grown + old, line, add + 1);
  *text = grown;
  return 0;
}

/* Walks the decoded text line by line, cutting lines in place. An EventID line opens a record,
   labelled fields follow, then the description until the data heading, then data until a blank
   line; other lines between records are ignored. */
int log_parse_text(const unsigned char* bytes, size_t length, LogEvents* out) {
  memset(out, 0, sizeof *out);
  size_t textLength = 0;
  size_t skip = length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE ? 2 : 0;
  char* text = utf8_from_units(bytes + skip, length - skip, &textLength);
  if (text == NULL) return -1;
  /* Where in a record the next line belongs. */
  enum { OUTSIDE, FIELDS, DESCRIPTION, DATA } state = OUTSIDE;
  LogEvent* event = NULL;
  int failed = 0;
  char* line = text;
  while (line != NULL && !failed) {
    char* next = strchr(line, '\n');
    if (next != NULL) *next++ = '\0';
    size_t lineLength = strlen(line);
    if (lineLength > 0 && line[lineLength - 1] == '\r') line[--lineLength] = '\0';
    const char* value;
    /* Tested before the state, so a new record starts even when the last one did not end with a
       blank line. */
    if ((value = after_label(line, "EventID: ")) != NULL) {
      /* The old event has to be completed before add_event, which may move the array and leave
         event pointing at freed memory. */
      if (event != NULL && event_complete(event) != 0) failed = 1;
      event = failed ? NULL : add_event(out);
      if (event == NULL || (event->id = copy_text(value, strlen(value))) == NULL) failed = 1;
      state = FIELDS;
    } else if (state == FIELDS) {
      char** field = NULL;
      if ((value = after_label(line, "Source: ")) != NULL) {
        field = &event->source;
      } else if ((value = after_label(line, "Category: ")) != NULL) {
        field = &event->category;
      } else if ((value = after_label(line, "Type: ")) != NULL) {
        field = &event->type;
      } else if ((value = after_label(line, "Date and Time: ")) != NULL) {
        field = &event->dateTime;
      } else if ((value = after_label(line, "Computer: ")) != NULL) {
        field = &event->computer;
      } else if (strcmp(line, "Description:") == 0) {
        state = DESCRIPTION;
      }
      /* The first value of a repeated label is kept; overwriting it would leak its copy. Unknown
         labels are ignored. */
      if (field != NULL && *field == NULL && (*field = copy_text(value, strlen(value))) == NULL) failed = 1;
    } else if (state == DESCRIPTION) {
      if (strcmp(line, "Data: Bytes in Hex") == 0) {
        state = DATA;
      } else if (append_line(&event->description, line) != 0) {
        failed = 1;
      }
    } else if (state == DATA) {
      if (lineLength == 0) {
        state = OUTSIDE;
      } else if (append_line(&event->data, line) != 0) {
        failed = 1;
      }
    }
    line = next;
  }
  /* No further EventID line follows the last event, so it is completed here. */
  if (!failed && event != NULL && event_complete(event) != 0) failed = 1;
  free(text);
  return failed ? -1 : 0;
}
