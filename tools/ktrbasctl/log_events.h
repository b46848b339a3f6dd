/* Events read back from the suite's event logs: the XML log (one document,
 * LogEntry elements oldest first) and the UCS-2 text log (a header block,
 * then one block of labelled lines per event). */
#ifndef KTRBASCTL_LOG_EVENTS_H
#define KTRBASCTL_LOG_EVENTS_H

#include <stddef.h>

/* One event; every field is a heap text (possibly empty), never NULL. */
typedef struct LogEvent {
  char* timeStamp; /* seconds since 1970 (XML log only) */
  char* dateTime;
  char* computer;
  char* type;      /* the type's number (XML) or its label (text log) */
  char* id;
  char* messageId; /* the enhanced message ID (XML log only) */
  char* link;
  char* userInfo;
  char* source;
  char* category;
  char* description;
  char* data;
} LogEvent;

typedef struct LogEvents {
  LogEvent* events; /* oldest first */
  size_t count;
} LogEvents;

/* Parse a whole file's bytes; 0, or -1 when memory ran out. */
int log_parse_xml(const char* bytes, size_t length, LogEvents* out);
int log_parse_text(const unsigned char* bytes, size_t length, LogEvents* out);
void log_events_free(LogEvents* events);

/* The name of an event type number (0, 1, 2, 4, 8, 16), or NULL. */
const char* log_type_name(unsigned type);

#endif /* KTRBASCTL_LOG_EVENTS_H */
