/* bios version|supported|stage FILE|cancel|verify FILE: the BIOS version and
 * the staged update the firmware applies at the next restart. */
#include <stdio.h>
#include <string.h>

#include "cmos_tokens.h"
#include "smbios_access.h"
#include "safe_text.h"

/* Declared ahead because run needs the table for its usage errors while the table itself holds
   run. */
static const CommandGroup* group(void);

static int version(Ctl* ctl) {
  char text[BIOS_VERSION_BUFFER_SIZE];
  memset(text, 0, sizeof text);
  if (!IsModuleDeviceAttached()) return ctl_no_device(ctl, "KTRBASBIOSVersion");
  /* The entry point tells only success; the firmware layer gives the status. */
  s32 status = GetBIOSVersion(text);
  if (status != 0) return ctl_status_error(ctl, status, "reading the BIOS version");
  text[sizeof text - 1] = '\0';
  if (ctl->json) {
    json_object_begin(&ctl->doc, NULL);
    json_string(&ctl->doc, "command", "bios version");
    json_string(&ctl->doc, "version", text);
    json_object_end(&ctl->doc);
    json_finish(&ctl->doc);
  } else {
    ctl_put_text(ctl->out, text);
    fputc('\n', ctl->out);
  }
  return CTL_EXIT_OK;
}

/* A command whose result is a u16 at offset 8. */
static int flag_command(Ctl* ctl, u32 command, u16* value) {
  SMBIOSCmdBlock block;
  block_start(&block, command);
  /* Two results are checked in turn: smbios_run's exit code tells whether the command could be
     run, and only then does block.status hold the answer to it. *value is written when both are
     good. */
  int code = smbios_run(ctl, &block);
  if (code != CTL_EXIT_OK) return code;
  if (block.status != 0) return ctl_status_error(ctl, block.status, "SMBIOS command %u", (unsigned)command);
  *value = block_get16(&block, 8);
  return CTL_EXIT_OK;
}

static int supported(Ctl* ctl) {
  u16 isSupported = 0, pending = 0;
  int code = flag_command(ctl, SMBIOS_CMD_BIOS_UPDATE_SUPPORTED, &isSupported);
  /* Both answers are fetched before anything is printed, so a failure leaves no half-written
     document or list. */
  if (code == CTL_EXIT_OK) code = flag_command(ctl, SMBIOS_CMD_BIOS_UPDATE_ENABLED, &pending);
  if (code != CTL_EXIT_OK) return code;
  /* A cancel sets its own token beside the pending one; the firmware reads
   * both at the next restart. */
  CmosToken token;
  /* Three states: 1 set, 0 clear, -1 when the token is not found. The last becomes null in JSON
     and drops the line from the plain output, rather than being shown as "no". */
  int cancelled = cmos_token_find(BIOS_UPDATE_CANCELLED_TOKEN, &token) ? cmos_token_is_set(&token) : -1;
  if (ctl->json) {
    json_object_begin(&ctl->doc, NULL);
    json_string(&ctl->doc, "command", "bios supported");
    /* Only TRUE itself counts as yes; another nonzero value is shown as false. */
    json_bool(&ctl->doc, "supported", isSupported == TRUE);
    json_bool(&ctl->doc, "update_pending", pending == TRUE);
    if (cancelled >= 0) {
      json_bool(&ctl->doc, "update_cancelled", cancelled);
    } else {
      json_null(&ctl->doc, "update_cancelled");
    }
    json_object_end(&ctl->doc);
    json_finish(&ctl->doc);
  } else {
    fprintf(ctl->out, "Staged BIOS update: %s\n", isSupported == TRUE ? "supported" : "not supported");
    fprintf(ctl->out, "Update pending:     %s\n", pending == TRUE ? "yes" : "no");
    if (cancelled >= 0) fprintf(ctl->out, "Update cancelled:   %s\n", cancelled ? "yes" : "no");
  }
  return CTL_EXIT_OK;
}

/* The file must be readable before the firmware is asked: the library
 * reports a missing file only as a general failure. */
static int readable_file(Ctl* ctl, const char* path) {
  /* Opened just as a test and closed again; the firmware command gets the path, not this stream.
     The "e" keeps the descriptor from passing to an executed program. */
  FILE* file = fopen(path, "rbe");
  if (file == NULL) return ctl_file_error(ctl, path, "cannot be opened for reading");
  fclose(file);
  return CTL_EXIT_OK;
}

/* Leaves the command's status to the caller, because the same value can be a failure for one
   command and a result for another: stage accepts only 0, verify also KTR_DATA_ERROR. *status is
   set only when CTL_EXIT_OK is returned. */
static int path_command(Ctl* ctl, u32 command, const char* path, s32* status) {
  int code = readable_file(ctl, path);
  if (code != CTL_EXIT_OK) return code;
  SMBIOSCmdBlock block;
  block_start(&block, command);
  /* The block carries the address of the path, not its characters, so path must stay valid until
     smbios_run returns. */
  block_put_pointer(&block, 8, path);
  code = smbios_run(ctl, &block);
  if (code != CTL_EXIT_OK) return code;
  *status = block.status;
  return CTL_EXIT_OK;
}

static int stage(Ctl* ctl, const char* path) {
  s32 status = -1;
  int code = path_command(ctl, SMBIOS_CMD_BIOS_PREP_UPDATE, path, &status);
  if (code != CTL_EXIT_OK) return code;
  /* The exit code and the status are separate: path_command can succeed while the staging itself
     was refused. */
  if (status != 0) return ctl_status_error(ctl, status, "staging %s", path);
  if (ctl->json) {
    ctl_json_done(ctl, "bios stage", "image", path);
  } else {
    fprintf(ctl->out, "Staged %s: the firmware applies it at the next restart\n", path);
  }
  return CTL_EXIT_OK;
}

static int cancel(Ctl* ctl) {
  SMBIOSCmdBlock block;
  block_start(&block, SMBIOS_CMD_BIOS_CANCEL_UPDATE);
  int code = smbios_run(ctl, &block);
  if (code != CTL_EXIT_OK) return code;
  if (block.status != 0) return ctl_status_error(ctl, block.status, "cancelling the staged update");
  if (ctl->json) {
    ctl_json_done(ctl, "bios cancel", NULL, NULL);
  } else {
    fprintf(ctl->out, "Staged update cancelled\n");
  }
  return CTL_EXIT_OK;
}

static int verify(Ctl* ctl, const char* path) {
  s32 status = -1;
  int code = path_command(ctl, SMBIOS_CMD_BIOS_VERIFY_IMAGE, path, &status);
  if (code != CTL_EXIT_OK) return code;
  /* KTR_DATA_ERROR is the answer "different", not a failure, so it goes on to the normal output;
     other nonzero statuses are reported as errors. */
  if (status != 0 && status != KTR_DATA_ERROR) return ctl_status_error(ctl, status, "verifying %s", path);
  const char* result = status == 0 ? "identical" : "different";
  if (ctl->json) {
    json_object_begin(&ctl->doc, NULL);
    json_string(&ctl->doc, "command", "bios verify");
    json_string(&ctl->doc, "image", path);
    json_string(&ctl->doc, "result", result);
    json_object_end(&ctl->doc);
    json_finish(&ctl->doc);
  } else {
    fprintf(ctl->out, "%s: %s the image the update driver holds\n", path,
            status == 0 ? "identical to" : "differs from");
  }
  /* A difference has its own exit code, so a script can tell it from a failed comparison without
     reading the output. */
  return status == 0 ? CTL_EXIT_OK : CTL_EXIT_DIFFERS;
}

/* argv[0] is the group's name and argv[1] the command, so "bios version" has argc 2 and "bios
   stage FILE" has 3. */
static int run(Ctl* ctl, int argc, char** argv) {
  if (argc < 2) return ctl_usage_error(ctl, group(), "bios needs a command");
  const char* command = argv[1];
  /* Names are checked before the argument count, so a misspelt command is reported as unknown.
     Each name here also needs its own test below: one added only to this list would fall through
     to verify. */
  const char* const known[] = {"version", "supported", "stage", "cancel", "verify"};
  int isKnown = 0;
  for (size_t i = 0; i < sizeof known / sizeof known[0]; ++i) isKnown |= strcmp(command, known[i]) == 0;
  if (!isKnown) return ctl_usage_error(ctl, group(), "unknown bios command '%s'", command);
  int needsFile = strcmp(command, "stage") == 0 || strcmp(command, "verify") == 0;
  if (needsFile && argc != 3) return ctl_usage_error(ctl, group(), "bios %s needs one image FILE", command);
  if (!needsFile && argc != 2) return ctl_usage_error(ctl, group(), "bios %s takes no arguments", command);
  if (strcmp(command, "version") == 0) return version(ctl);
  if (strcmp(command, "supported") == 0) return supported(ctl);
  if (strcmp(command, "stage") == 0) return stage(ctl, argv[2]);
  if (strcmp(command, "cancel") == 0) return cancel(ctl);
  /* Reached by elimination: known holds five names and four have returned. The count check above
     guarantees argv[2]. */
  return verify(ctl, argv[2]);
}

/* ctl_print_help puts "usage: ktrbasctl [--json] " before the usage text, so its first line starts
   at "bios" while the second form spells out the program and its own indent. */
const CommandGroup ctl_bios_group = {
    "bios", "BIOS version; stage, cancel or verify a BIOS update image",
    "bios version|supported|cancel\n"
    "       ktrbasctl [--json] bios stage|verify FILE\n"
    "\n"
    "version     the BIOS version text\n"
    "supported   whether the machine takes a staged BIOS update, and whether one is\n"
    "            pending\n"
    "stage       hands the image FILE to the firmware-update driver and marks the\n"
    "            update pending; the firmware applies it at the next restart\n"
    "cancel      resets the staged image and marks the update cancelled\n"
    "verify      compares FILE with the image the update driver holds: exit 0 when\n"
    "            identical, 4 when different\n",
    run};

static const CommandGroup* group(void) { return &ctl_bios_group; }
