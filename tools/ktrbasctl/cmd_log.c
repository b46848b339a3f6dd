/* log show|append|clear: the suite's event logs, the XML log and the UCS-2
 * text log side by side in the instrumentation's log folder. */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "log_events.h"
#include "read_file.h"
#include "ktrbasctl.h"
#include "status.h"
#include "safe_text.h"

/* Shows event logs as a listing or as JSON, records new events and clears logs; run picks the
   command from argv[1]. The commands parse their options from argv[2] on and answer a bad one with
   a usage error before any log is touched. The show path finds a file, reads it whole, has it
   parsed into a LogEvents array and hands the entries to print_event from the last to the first.
   Appending and clearing are left to AppendToSMLog and ClearSMLog, with a confirmation printed
   after success. Ctl carries the output stream, the JSON document and the choice between the two. */
static const CommandGroup* group(void);

#define DEFAULT_SOURCE "ktrbasctl"
#define PATH_ROOM 1024

/* A selection list such as "xml,text,syslog". 0 when it names something
 * else. */
static u8 parse_selection(const char* text) {
  /* Bits are ORed in, so order and repeats do not matter: "text,xml,text" gives the same selection
     as "xml,text". */
  u8 selection = 0;
  char copy[64];
  /* strtok_r writes terminators into the string it splits, so it works on a copy and the caller's
     text stays whole for the error message. */
  snprintf(copy, sizeof copy, "%s", text);
  char* rest = NULL;
  /* strtok_r skips empty parts: "xml,,text" counts as two names, and a list of nothing but commas
     ends with selection still 0, which callers treat as a bad list. */
  for (char* part = strtok_r(copy, ",", &rest); part != NULL; part = strtok_r(NULL, ",", &rest)) {
    if (strcmp(part, "xml") == 0) {
      selection |= KTR_LOG_SELECT_XML;
    } else if (strcmp(part, "text") == 0) {
      selection |= KTR_LOG_SELECT_TEXT;
    } else if (strcmp(part, "syslog") == 0) {
      selection |= KTR_LOG_SELECT_SYSLOG;
    } else {
      /* One unknown name rejects the whole list, so a typing error never leads to part of the logs
         being written or cleared. */
      return 0;
    }
  }
  return selection;
}

/* Takes an event type by name or by number and returns 1, or returns 0 and leaves *type as it was.
   The names are tried first; "warning" and "2" both give 2. */
static int parse_type(const char* text, u16* type) {
  static const struct {
    const char* name;
    u16 type;
  } names[] = {{"none", 0}, {"error", 1}, {"warning", 2}, {"information", 4}, {"audit-success", 8},
               {"audit-failure", 16}};
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    if (strcmp(text, names[i].name) == 0) {
      *type = names[i].type;
      return 1;
    }
  }
  u32 number;
  /* The limit of 16 keeps the number within u16 for the cast below, and log_type_name then turns
     away numbers in that range that have no name. */
  if (!ctl_parse_u32(text, 16, &number) || log_type_name(number) == NULL) return 0;
  *type = (u16)number;
  return 1;
}

/* Prints one event as a JSON object or as lines of text. The xml flag tells which log it came
   from: that decides whether the type may be a number to translate and whether the members found
   only for XML events are written. */
static void print_event(Ctl* ctl, const LogEvent* event, int xml) {
  if (ctl->json) {
    json_object_begin(&ctl->doc, NULL);
    /* The time stamp, user info, message ID and link are written for XML events only, so a reader
       of the JSON must not count on them for the text log. */
    if (xml) json_string(&ctl->doc, "time_stamp", event->timeStamp);
    json_string(&ctl->doc, "date_time", event->dateTime);
    u32 type;
    /* A type from the XML log that parses as a number is given both as number and as name. One
       that does not parse, and the type of a text log event, goes out as it stands under
       type_name, without a type member. */
    if (xml && ctl_parse_u32(event->type, 0xFFFF, &type)) {
      json_uint(&ctl->doc, "type", type);
      json_string(&ctl->doc, "type_name", log_type_name(type));
    } else {
      json_string(&ctl->doc, "type_name", event->type);
    }
    json_string(&ctl->doc, "id", event->id);
    json_string(&ctl->doc, "category", event->category);
    json_string(&ctl->doc, "source", event->source);
    json_string(&ctl->doc, "computer", event->computer);
    if (xml) {
      json_string(&ctl->doc, "user_info", event->userInfo);
      json_string(&ctl->doc, "message_id", event->messageId);
      json_string(&ctl->doc, "link", event->link);
    }
    json_string(&ctl->doc, "description", event->description);
    json_string(&ctl->doc, "data", event->data);
    json_object_end(&ctl->doc);
    return;
  }
  u32 type;
  const char* typeName = event->type;
  /* The file's own wording stays in typeName unless it is a number with a known name, so an odd
     type is still shown instead of being lost. */
  if (xml && ctl_parse_u32(event->type, 0xFFFF, &type) && log_type_name(type) != NULL) typeName = log_type_name(type);
  /* Every field comes from the log file, which others may have written. */
  ctl_put_text(ctl->out, event->dateTime);
  fputs("  ", ctl->out);
  ctl_put_text(ctl->out, typeName);
  fputs("  ID ", ctl->out);
  ctl_put_text(ctl->out, event->id);
  fputs("  ", ctl->out);
  ctl_put_text(ctl->out, event->category);
  fputs("  (", ctl->out);
  ctl_put_text(ctl->out, event->source);
  fputs(")\n    ", ctl->out);
  ctl_put_text(ctl->out, event->description);
  fputc('\n', ctl->out);
  if (event->data[0] != '\0') {
    fputs("    Data: ", ctl->out);
    ctl_put_text(ctl->out, event->data);
    fputc('\n', ctl->out);
  }
}

/* Finds, reads and parses a log, then prints its events newest first. What can fail comes before
   the first output, so an error is not preceded by half a listing or an open JSON document. */
static int show(Ctl* ctl, int argc, char** argv) {
  int text = 0;
  /* 0 stands for no limit, so "--count 0" shows the whole log just as leaving the option out does. */
  u32 limit = 0;
  const char* file = NULL;
  /* argv[0] is the group and argv[1] the command, so options start at 2. ctl_option_value gets the
     address of i so that it can step over a value held in the next argument. With repeated options
     the last one counts. */
  for (int i = 2; i < argc; ++i) {
    int missing = 0;
    const char* value;
    if (strcmp(argv[i], "--text") == 0) {
      text = 1;
    } else if (strcmp(argv[i], "--xml") == 0) {
      text = 0;
    } else if ((value = ctl_option_value(argc, argv, &i, "--count", &missing)) != NULL) {
      if (!ctl_parse_u32(value, 0xFFFFFFFF, &limit)) return ctl_usage_error(ctl, group(), "bad count '%s'", value);
    } else if ((value = ctl_option_value(argc, argv, &i, "--file", &missing)) != NULL) {
      file = value;
    } else {
      /* The option helper sets missing when an option it knows came without its value; that is
         what separates the two messages. */
      return ctl_usage_error(ctl, group(), missing ? "%s needs a value" : "unexpected argument '%s'", argv[i]);
    }
  }
  char path[PATH_ROOM];
  if (file != NULL) {
    /* With --file, the --text or --xml choice no longer finds the file but still selects the
       parser, so it has to match the file's format. */
    snprintf(path, sizeof path, "%s", file);
  } else {
    u32 size = sizeof path;
    s32 status = GetSMLogPathFileName(text ? KTR_LOG_SELECT_TEXT : KTR_LOG_SELECT_XML, path, &size);
    if (status != 0) return ctl_status_error(ctl, status, "finding the %s log", text ? "text" : "XML");
  }
  unsigned char* bytes = NULL;
  size_t length = 0;
  if (read_whole_file(path, &bytes, &length) != 0) {
    /* The suite's own log is made by its first event: none yet is no error. */
    if (errno != ENOENT || file != NULL) return ctl_file_error(ctl, path, strerror(errno));
    bytes = NULL;
    length = 0;
  }
  LogEvents events = {NULL, 0};
  int parsed = 0;
  if (bytes != NULL) {
    parsed = text ? log_parse_text(bytes, length, &events) : log_parse_xml((const char*)bytes, length, &events);
  }
  /* The raw bytes go before the events are printed, so a parser must not leave pointers into them
     in the events. */
  free(bytes);
  if (parsed != 0) {
    /* A parser may fail after it has stored some events, so the list is released on this path too. */
    log_events_free(&events);
    return ctl_status_error(ctl, KTR_OUT_OF_MEMORY, "reading %s", path);
  }
  /* With 5 events, a limit of 2 shows 2, while a limit of 0 or 9 shows all 5. */
  size_t shown = limit != 0 && limit < events.count ? limit : events.count;
  if (ctl->json) {
    json_object_begin(&ctl->doc, NULL);
    json_string(&ctl->doc, "command", "log show");
    json_string(&ctl->doc, "log", text ? "text" : "xml");
    json_string(&ctl->doc, "path", path);
    /* The total counts the events in the file, not those shown, so a reader can tell when --count
       has cut the list. */
    json_uint(&ctl->doc, "total", events.count);
    json_array_begin(&ctl->doc, "events");
  } else {
    fprintf(ctl->out, "%s: %u event%s%s\n", path, (unsigned)events.count, events.count == 1 ? "" : "s",
            events.count > 1 ? ", newest first" : "");
  }
  /* The parsed events are in file order, oldest first, so the index runs backwards: with 5 events
     and 2 shown, entries 4 and 3 are printed. */
  for (size_t i = 0; i < shown; ++i) print_event(ctl, &events.events[events.count - 1 - i], !text);
  if (ctl->json) {
    json_array_end(&ctl->doc);
    json_object_end(&ctl->doc);
    json_finish(&ctl->doc);
  }
  log_events_free(&events);
  return CTL_EXIT_OK;
}

/* Collects the event's parts from options in any order around one DESCRIPTION, then records it
   with a single call. The defaults set here apply to what is not given. */
static int append(Ctl* ctl, int argc, char** argv) {
  u16 type = KTR_LOG_TYPE_INFORMATION;
  u32 category = KTR_LOG_CATEGORY_INSTRUMENTATION;
  u32 id = 0;
  const char* source = DEFAULT_SOURCE;
  const char* description = NULL;
  u8 selection = KTR_LOG_SELECT_XML | KTR_LOG_SELECT_TEXT;
  for (int i = 2; i < argc; ++i) {
    int missing = 0;
    const char* value;
    if ((value = ctl_option_value(argc, argv, &i, "--type", &missing)) != NULL) {
      if (!parse_type(value, &type)) return ctl_usage_error(ctl, group(), "unknown event type '%s'", value);
    } else if ((value = ctl_option_value(argc, argv, &i, "--category", &missing)) != NULL) {
      /* The parser checks only the upper bound, so 0 is refused separately. At most 6 gets
         through, which makes the later cast to u16 lossless. */
      if (!ctl_parse_u32(value, 6, &category) || category == 0) {
        return ctl_usage_error(ctl, group(), "bad category '%s' (1 to 6)", value);
      }
    } else if ((value = ctl_option_value(argc, argv, &i, "--id", &missing)) != NULL) {
      if (!ctl_parse_u32(value, 0xFFFFFFFF, &id)) return ctl_usage_error(ctl, group(), "bad event ID '%s'", value);
    } else if ((value = ctl_option_value(argc, argv, &i, "--source", &missing)) != NULL) {
      source = value;
    } else if ((value = ctl_option_value(argc, argv, &i, "--logs", &missing)) != NULL) {
      if ((selection = parse_selection(value)) == 0) return ctl_usage_error(ctl, group(), "bad log list '%s'", value);
    } else if (missing || (argv[i][0] == '-' && argv[i][1] == '-')) {
      return ctl_usage_error(ctl, group(), missing ? "%s needs a value" : "unknown option '%s'", argv[i]);
    } else if (description == NULL) {
      description = argv[i];
    } else {
      return ctl_usage_error(ctl, group(), "one DESCRIPTION only (quote it)");
    }
  }
  if (description == NULL) return ctl_usage_error(ctl, group(), "log append needs a DESCRIPTION");
  s32 status = AppendToSMLog(selection, type, (u16)category, id, source, description, NULL, 0);
  if (status != 0) return ctl_status_error(ctl, status, "appending the event");
  if (ctl->json) {
    ctl_json_done(ctl, "log append", "description", description);
  } else {
    fprintf(ctl->out, "Event logged\n");
  }
  return CTL_EXIT_OK;
}

/* Clears the chosen logs, by default both files. A later --logs replaces an earlier one and does
   not add to it. */
static int clear(Ctl* ctl, int argc, char** argv) {
  u8 selection = KTR_LOG_SELECT_XML | KTR_LOG_SELECT_TEXT;
  for (int i = 2; i < argc; ++i) {
    int missing = 0;
    const char* value = ctl_option_value(argc, argv, &i, "--logs", &missing);
    if (value == NULL) {
      return ctl_usage_error(ctl, group(), missing ? "%s needs a value" : "unexpected argument '%s'", argv[i]);
    }
    selection = parse_selection(value);
    /* The system log can be appended to but not cleared here, so "xml,syslog" is refused as a
       whole and the XML log stays untouched. */
    if (selection == 0 || (selection & KTR_LOG_SELECT_SYSLOG) != 0) {
      return ctl_usage_error(ctl, group(), "bad log list '%s' (xml, text)", value);
    }
  }
  /* The category and source are for the event that each log starts again with after the clearing. */
  s32 status = ClearSMLog(selection, KTR_LOG_CATEGORY_INSTRUMENTATION, DEFAULT_SOURCE);
  if (status != 0) return ctl_status_error(ctl, status, "clearing the log");
  if (ctl->json) {
    ctl_json_done(ctl, "log clear", NULL, NULL);
  } else {
    fprintf(ctl->out, "Log cleared\n");
  }
  return CTL_EXIT_OK;
}

static int run(Ctl* ctl, int argc, char** argv) {
  if (argc < 2) return ctl_usage_error(ctl, group(), "log needs 'show', 'append' or 'clear'");
  if (strcmp(argv[1], "show") == 0) return show(ctl, argc, argv);
  if (strcmp(argv[1], "append") == 0) return append(ctl, argc, argv);
  if (strcmp(argv[1], "clear") == 0) return clear(ctl, argc, argv);
  return ctl_usage_error(ctl, group(), "unknown log command '%s'", argv[1]);
}

const CommandGroup ctl_log_group = {
    "log", "show the event log newest first, append an event, clear the log",
    "log show [--xml|--text] [--count N] [--file PATH]\n"
    "       ktrbasctl log append [--type TYPE] [--category N] [--id N] [--source TEXT]\n"
    "                            [--logs LIST] DESCRIPTION\n"
    "       ktrbasctl log clear [--logs LIST]\n"
    "\n"
    "show     reads the XML log (or with --text the UCS-2 text log) back and prints\n"
    "         its events newest first; --count shows the N newest only; --file reads\n"
    "         another log file of that format\n"
    "append   records an event; TYPE is none, error, warning, information (the\n"
    "         default), audit-success or audit-failure; category 1 to 6 (default 2,\n"
    "         Instrumentation Service); LIST names the logs, of xml, text and\n"
    "         syslog (default xml,text)\n"
    "clear    deletes the logs of LIST (xml, text; default both), each starting again\n"
    "         with an event that tells of the clearing\n",
    run};

/* Defined last because ctl_log_group needs run, while the commands run calls need the group for
   their usage errors; the declaration at the top breaks that circle. */
static const CommandGroup* group(void) { return &ctl_log_group; }
