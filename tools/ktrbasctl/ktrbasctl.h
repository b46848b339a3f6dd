/* ktrbasctl: the administrator's view of a server through libktrbas.
 *
 * Each command group lives in its own file (cmd_*.c) and is reached through
 * the table in command_table.c. A group's run function gets the arguments
 * after the group's name and returns the process exit code. */
#ifndef KTRBASCTL_H
#define KTRBASCTL_H

#include <stdio.h>

#include <ktrbas/ktrbas.h>

#include "json.h"

/* Exit codes, documented in ktrbasctl(1). */
#define CTL_EXIT_OK 0
#define CTL_EXIT_STATUS 1    /* the library reported a failure status */
#define CTL_EXIT_USAGE 2     /* the command line was wrong */
#define CTL_EXIT_NO_DEVICE 3 /* the hardware layer could not attach the device */
#define CTL_EXIT_DIFFERS 4   /* bios verify: the image differs from the resident one */
#define CTL_EXIT_FILE 5      /* a file named on the command line could not be read or written */
#define CTL_EXIT_OUTPUT 6    /* standard output could not be written (a full disk, a closed pipe) */

typedef struct Ctl {
  int json; /* --json: one JSON document on stdout */
  FILE* out;
  FILE* err;
  Json doc;
} Ctl;

typedef int (*CommandRun)(Ctl* ctl, int argc, char** argv);

typedef struct CommandGroup {
  const char* name;
  const char* summary;
  const char* usage; /* the group's --help text */
  CommandRun run;
} CommandGroup;

/* The groups in overview order; NULL past the last. */
const CommandGroup* ctl_group(unsigned i);
extern const unsigned ctl_group_count;

/* The program's whole command line; both builds call it from main. */
int ktrbasctl_main(int argc, char** argv);

/* Messages on stderr, prefixed with the program name; each returns the exit
 * code it stands for. */
int ctl_usage_error(Ctl* ctl, const CommandGroup* group, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int ctl_status_error(Ctl* ctl, s32 status, const char* format, ...) __attribute__((format(printf, 3, 4)));
int ctl_no_device(Ctl* ctl, const char* entryPoint);
int ctl_file_error(Ctl* ctl, const char* path, const char* what);

/* The JSON document of a command that changes something: its name and, when
 * key is not NULL, one text member. */
void ctl_json_done(Ctl* ctl, const char* command, const char* key, const char* value);

/* True when argv[i] asks for the group's help. */
int ctl_wants_help(int argc, char** argv);
int ctl_print_help(Ctl* ctl, const CommandGroup* group);

/* Number parsing for the command line: decimal, or hexadecimal with 0x;
 * false when the text is not a whole number within max. */
int ctl_parse_u32(const char* text, u32 max, u32* value);

/* The text after an option of the form --name=VALUE or --name VALUE at
 * argv[*i]; advances *i past a separate value. NULL when argv[*i] is not the
 * option; *missing is set when the option has no value. */
const char* ctl_option_value(int argc, char** argv, int* i, const char* name, int* missing);

#endif /* KTRBASCTL_H */
