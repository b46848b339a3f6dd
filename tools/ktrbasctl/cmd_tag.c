/* tag service|asset [--set VALUE]: the machine's service tag and the owner's
 * asset tag. */
#include <string.h>

#include "tags.h"
#include "safe_text.h"

static const CommandGroup* group(void);

static int run(Ctl* ctl, int argc, char** argv) {
  if (argc < 2) return ctl_usage_error(ctl, group(), "tag needs 'service' or 'asset'");
  int which;
  if (strcmp(argv[1], "service") == 0) {
    which = TAG_SERVICE;
  } else if (strcmp(argv[1], "asset") == 0) {
    which = TAG_ASSET;
  } else {
    return ctl_usage_error(ctl, group(), "unknown tag '%s'", argv[1]);
  }
  const char* name = which == TAG_SERVICE ? "service tag" : "asset tag";
  const char* value = NULL;
  for (int i = 2; i < argc; ++i) {
    int missing = 0;
    const char* given = ctl_option_value(argc, argv, &i, "--set", &missing);
    if (missing) return ctl_usage_error(ctl, group(), "--set needs a value");
    if (given == NULL) return ctl_usage_error(ctl, group(), "unexpected argument '%s'", argv[i]);
    value = given;
  }
  if (value != NULL) {
    int code = tag_write(ctl, which, value);
    if (code == CTL_EXIT_OK && !ctl->json) {
      fprintf(ctl->out, "%s set to '", name);
      ctl_put_text(ctl->out, value);
      fputs("'\n", ctl->out);
    }
    if (code != CTL_EXIT_OK || !ctl->json) return code;
  }
  char text[HOST_TAG_BUFFER_SIZE];
  s32 status = -1;
  int code = tag_read(ctl, which, text, &status);
  if (code != CTL_EXIT_OK) return code;
  if (status != 0) return ctl_status_error(ctl, status, "reading the %s", name);
  if (ctl->json) {
    json_object_begin(&ctl->doc, NULL);
    json_string(&ctl->doc, "command", which == TAG_SERVICE ? "tag service" : "tag asset");
    json_string(&ctl->doc, "tag", text);
    json_object_end(&ctl->doc);
    json_finish(&ctl->doc);
  } else if (value == NULL) {
    ctl_put_text(ctl->out, text);
    fputc('\n', ctl->out);
  }
  return CTL_EXIT_OK;
}

const CommandGroup ctl_tag_group = {
    "tag", "read or set the service tag or the asset tag",
    "tag service|asset [--set VALUE]\n"
    "\n"
    "Without --set, prints the tag. With --set, stores VALUE where the machine keeps\n"
    "the tag (its CMOS token place, or the fixed CMOS place of older models) and\n"
    "recomputes the CMOS checksum. The service tag holds up to 7 characters on\n"
    "most models, the asset tag up to the length its CMOS place holds.\n",
    run};

static const CommandGroup* group(void) { return &ctl_tag_group; }
