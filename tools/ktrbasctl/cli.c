/* The command line: global options, the command group, and the messages and
 * exit codes every group shares. */
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "ktrbasctl.h"
#include "status.h"

static const char program[] = "ktrbasctl";

static void print_overview(FILE* out) {
  fprintf(out,
          "usage: %s [--json] COMMAND [ARGUMENTS]\n"
          "       %s COMMAND --help\n"
          "\n"
          "The server's firmware, identity, BIOS update, PCI devices, CMOS, event log\n"
          "and INI files, through libktrbas.\n"
          "\n"
          "Commands:\n",
          program, program);
  for (unsigned i = 0; i < ctl_group_count; ++i) fprintf(out, "  %-8s %s\n", ctl_group(i)->name, ctl_group(i)->summary);
  fprintf(out,
          "\n"
          "Options:\n"
          "  --json     print one JSON document on stdout\n"
          "  --help     this text\n"
          "\n"
          "Exit codes: 0 success, 1 the library reported a failure status, 2 usage\n"
          "error, 3 the device could not be attached, 4 bios verify found a different\n"
          "image, 5 a file named on the command line could not be used, 6 the output\n"
          "could not be written.\n");
}

/* Returns the exit code so that a caller can report and leave in one return statement. The group
   only selects which help the hint names; NULL points to the general one. */
int ctl_usage_error(Ctl* ctl, const CommandGroup* group, const char* format, ...) {
  va_list args;
  fprintf(ctl->err, "%s: ", program);
  va_start(args, format);
  vfprintf(ctl->err, format, args);
  va_end(args);
  fputc('\n', ctl->err);
  if (group != NULL) {
    fprintf(ctl->err, "Try '%s %s --help'.\n", program, group->name);
  } else {
    fprintf(ctl->err, "Try '%s --help'.\n", program);
  }
  return CTL_EXIT_USAGE;
}

/* The caller's text comes without a full stop or newline, because the status number, name and
   meaning are added to the same line. */
int ctl_status_error(Ctl* ctl, s32 status, const char* format, ...) {
  const StatusInfo* info = status_info(status);
  va_list args;
  fprintf(ctl->err, "%s: ", program);
  va_start(args, format);
  vfprintf(ctl->err, format, args);
  va_end(args);
  fprintf(ctl->err, ": status %d %s (%s)\n", (int)status, info->name, info->meaning);
  return CTL_EXIT_STATUS;
}

int ctl_no_device(Ctl* ctl, const char* entryPoint) {
  fprintf(ctl->err,
          "%s: %s failed: the device is not attached (no registration file such as "
          "/etc/zureg.ini, or no firmware tables could be read; root is needed)\n",
          program, entryPoint);
  return CTL_EXIT_NO_DEVICE;
}

int ctl_file_error(Ctl* ctl, const char* path, const char* what) {
  fprintf(ctl->err, "%s: %s: %s\n", program, path, what);
  return CTL_EXIT_FILE;
}

/* Writes the whole document, from opening the object to finishing it, so the caller must not have
   begun one. With a NULL key, value is not looked at. */
void ctl_json_done(Ctl* ctl, const char* command, const char* key, const char* value) {
  json_object_begin(&ctl->doc, NULL);
  json_string(&ctl->doc, "command", command);
  if (key != NULL) json_string(&ctl->doc, key, value);
  json_object_end(&ctl->doc);
  json_finish(&ctl->doc);
}

/* Starts at 1 because argv[0] is the group's name. The answer is taken before the group runs, so
   "bios stage FILE --help" prints help and stages nothing. */
int ctl_wants_help(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) return 1;
  }
  return 0;
}

int ctl_print_help(Ctl* ctl, const CommandGroup* group) {
  fprintf(ctl->out, "usage: %s [--json] %s\n", program, group->usage);
  return CTL_EXIT_OK;
}

int ctl_parse_u32(const char* text, u32 max, u32* value) {
  /* strtoull accepts a sign and would turn "-1" into its largest value, so signs are turned away
     first. */
  if (text == NULL || *text == '\0' || *text == '-' || *text == '+') return 0;
  char* end = NULL;
  /* Base 0 follows the C prefixes: "0x10" is 16 and "010" is 8. An overflow gives the largest
     unsigned long long, which is above any u32 max, so the range test below catches it without
     errno. */
  unsigned long long parsed = strtoull(text, &end, 0);
  if (end == text || *end != '\0' || parsed > max) return 0;
  *value = (u32)parsed;
  return 1;
}

/* Takes both "--name=value" and "--name value"; the second form moves *i onto the value, so the
   caller's loop steps past it. NULL with *missing 0 means another option, NULL with *missing 1
   means this option came last without a value. */
const char* ctl_option_value(int argc, char** argv, int* i, const char* name, int* missing) {
  size_t length = strlen(name);
  const char* arg = argv[*i];
  *missing = 0;
  if (strncmp(arg, name, length) != 0) return NULL;
  if (arg[length] == '=') return arg + length + 1;
  /* A longer name with the same beginning is another option: "--sizes" does not match "--size". */
  if (arg[length] != '\0') return NULL;
  if (*i + 1 >= argc) {
    *missing = 1;
    return NULL;
  }
  return argv[++*i];
}

int ktrbasctl_main(int argc, char** argv) {
  Ctl ctl;
  memset(&ctl, 0, sizeof ctl);
  ctl.out = stdout;
  ctl.err = stderr;
  int i = 1;
  /* Global options end at the first argument without a dash, which is taken as the command. */
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (strcmp(argv[i], "--json") == 0) {
      ctl.json = 1;
    } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      print_overview(ctl.out);
      return CTL_EXIT_OK;
    } else {
      return ctl_usage_error(&ctl, NULL, "unknown option '%s'", argv[i]);
    }
  }
  if (i >= argc) {
    /* A missing command is an error, so the text goes to stderr; asked for with --help it goes to
       stdout with exit code 0. */
    print_overview(ctl.err);
    return CTL_EXIT_USAGE;
  }
  for (unsigned g = 0; g < ctl_group_count; ++g) {
    const CommandGroup* group = ctl_group(g);
    if (strcmp(argv[i], group->name) != 0) continue;
    /* --json may also follow the command. */
    int count = 0;
    /* One entry more than the arguments, zeroed by calloc: the list stays NULL-terminated like
       argv even when nothing is filtered out. */
    char** args = calloc((size_t)(argc - i) + 1, sizeof *args);
    if (args == NULL) return ctl_status_error(&ctl, KTR_OUT_OF_MEMORY, "cannot parse the command line");
    for (int a = i; a < argc; ++a) {
      /* All arguments are scanned before the group runs, so ctl.json is settled and the group can
         count its arguments without meeting --json. */
      if (strcmp(argv[a], "--json") == 0) {
        ctl.json = 1;
      } else {
        args[count++] = argv[a];
      }
    }
    json_start(&ctl.doc, ctl.out);
    int code = ctl_wants_help(count, args) ? ctl_print_help(&ctl, group) : group->run(&ctl, count, args);
    free(args);
    /* Output is written without checking each line; a failed write leaves
       the stream's error flag set, checked here once for the whole command. */
    if (fflush(ctl.out) != 0 || ferror(ctl.out)) {
      (void)fprintf(ctl.err, "ktrbasctl: cannot write the output\n");
      /* Takes the place of the command's own code: even a command that succeeded fails when its
         output was lost. */
      return CTL_EXIT_OUTPUT;
    }
    return code;
  }
  return ctl_usage_error(&ctl, NULL, "unknown command '%s'", argv[i]);
}
