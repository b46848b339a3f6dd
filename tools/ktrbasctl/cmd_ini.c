/* ini get|set|delete: values of an INI file, by default the hardware layer's
 * own "ktrast32.ini" in the suite's INI folder. */
#include <stdlib.h>
#include <string.h>

#include "ktrbasctl.h"
#include "safe_text.h"

/* Maps "ini get", "ini set" and "ini delete" onto one library call for reading and one for
   writing, where a null section, key or value selects the wider operation. Each command first
   splits its words from --file with parse, then settles the path with ini_path, and only then
   touches the file. A default path is heap text that the command frees with SMFreeMem once its
   last message is out, while a value read comes from malloc and goes back with free. */
static const CommandGroup* group(void);

#define HARDWARE_INI_PRODUCT 44
#define HARDWARE_INI_FILE "ktrast32.ini"

/* Reads a value or a list with a buffer that grows to what the file needs. */
static s32 read_value(const char* section, const char* key, const char* path, char** value, u32* size) {
  /* On success the caller owns the buffer and must free it; on failure *value and *size are left
     as they were. */
  u32 room = 1024;
  /* The number of tries is limited, so a file that keeps growing between reads cannot hold the
     loop forever. */
  for (int tries = 0; tries < 8; ++tries) {
    char* buffer = malloc(room);
    if (buffer == NULL) return KTR_OUT_OF_MEMORY;
    /* used goes in as the room available and comes back as the size used or needed. */
    u32 used = room;
    s32 status = ReadINIFileValue_astring(section, key, buffer, &used, NULL, 0, path, TRUE);
    if (status == 0) {
      *value = buffer;
      *size = used;
      return 0;
    }
    free(buffer);
    /* Another try makes sense only if the call asks for more than it had. With 1024 bytes of room
       and 3000 asked for, the next try uses 3000; a size of 1024 or less would only fail the same
       way again. */
    if (status != KTR_BUFFER_TOO_SMALL || used <= room) return status;
    room = used;
  }
  return KTR_BUFFER_TOO_SMALL;
}

/* Splits the options from the words; the words go to words[0..*count). */
static int parse(Ctl* ctl, int argc, char** argv, const char** file, const char** words, int* count, int most) {
  *count = 0;
  /* Words 0 and 1 are "ini" and the command, so the arguments start at 2. --file may stand
     anywhere among them, and the last one given counts. */
  for (int i = 2; i < argc; ++i) {
    int missing = 0;
    const char* value = ctl_option_value(argc, argv, &i, "--file", &missing);
    if (missing) return ctl_usage_error(ctl, group(), "--file needs a PATH");
    if (value != NULL) {
      *file = value;
    } else if (*count < most) {
      /* The entries point into argv and are not copies. The limit most must not exceed the size of
         the caller's array: get passes 2 and change passes 3. */
      words[(*count)++] = argv[i];
    } else {
      return ctl_usage_error(ctl, group(), "unexpected argument '%s'", argv[i]);
    }
  }
  return CTL_EXIT_OK;
}

/* The file given, or the hardware layer's INI file (a heap text in *owned). */
static int ini_path(Ctl* ctl, const char* file, const char** path, astring** owned) {
  *owned = NULL;
  /* With a file given, *owned stays null and *path is the caller's own text, so only a path that
     was built here is handed back to be freed. */
  if (file != NULL) {
    *path = file;
    return CTL_EXIT_OK;
  }
  *owned = INIGetINIPathFileName(HARDWARE_INI_PRODUCT, HARDWARE_INI_FILE);
  if (*owned == NULL) {
    return ctl_status_error(ctl, KTR_NOT_FOUND, "the suite's INI folder is not registered (give --file PATH)");
  }
  *path = *owned;
  return CTL_EXIT_OK;
}

static void print_list(Ctl* ctl, const char* key, const char* list, u32 size) {
  if (ctl->json) json_array_begin(&ctl->doc, key);
  for (u32 at = 0; at < size && list[at] != '\0';) {
    size_t length = strnlen(list + at, size - at);
    if (ctl->json) {
      json_string_n(&ctl->doc, NULL, list + at, length);
    } else {
      ctl_put_text_n(ctl->out, list + at, length);
      fputc('\n', ctl->out);
    }
    at += (u32)length + 1;
  }
  if (ctl->json) json_array_end(&ctl->doc);
}

static int get(Ctl* ctl, int argc, char** argv) {
  const char* file = NULL;
  const char* words[2];
  int count = 0;
  int code = parse(ctl, argc, argv, &file, words, &count, 2);
  if (code != CTL_EXIT_OK) return code;
  const char* section = count > 0 ? words[0] : NULL;
  const char* key = count > 1 ? words[1] : NULL;
  const char* path = NULL;
  astring* owned;
  if ((code = ini_path(ctl, file, &path, &owned)) != CTL_EXIT_OK) return code;
  char* value = NULL;
  u32 size = 0;
  s32 status = read_value(section, key, path, &value, &size);
  if (status != 0) {
    code = key != NULL ? ctl_status_error(ctl, status, "reading [%s] %s from %s", section, key, path)
           : section != NULL ? ctl_status_error(ctl, status, "listing the keys of [%s] in %s", section, path)
                             : ctl_status_error(ctl, status, "listing the sections of %s", path);
    SMFreeMem(owned);
    return code;
  }
  if (ctl->json) {
    json_object_begin(&ctl->doc, NULL);
    json_string(&ctl->doc, "command", "ini get");
    json_string(&ctl->doc, "file", path);
    if (section != NULL) json_string(&ctl->doc, "section", section);
    if (key != NULL) json_string(&ctl->doc, "key", key);
  }
  if (key != NULL) {
    if (ctl->json) {
      json_string(&ctl->doc, "value", value);
    } else {
      ctl_put_text(ctl->out, value);
      fputc('\n', ctl->out);
    }
  } else {
    print_list(ctl, section != NULL ? "keys" : "sections", value, size);
  }
  if (ctl->json) {
    json_object_end(&ctl->doc);
    json_finish(&ctl->doc);
  }
  free(value);
  SMFreeMem(owned);
  return CTL_EXIT_OK;
}

static int change(Ctl* ctl, int argc, char** argv, int deleting) {
  const char* file = NULL;
  const char* words[3];
  int count = 0;
  int code = parse(ctl, argc, argv, &file, words, &count, 3);
  if (code != CTL_EXIT_OK) return code;
  /* The counts are checked before words is used, since parse leaves the entries that were not
     given unset. */
  if (!deleting && count != 3) return ctl_usage_error(ctl, group(), "ini set needs SECTION KEY VALUE");
  if (deleting && (count < 1 || count > 2)) return ctl_usage_error(ctl, group(), "ini delete needs SECTION [KEY]");
  const char* path = NULL;
  astring* owned;
  if ((code = ini_path(ctl, file, &path, &owned)) != CTL_EXIT_OK) return code;
  const char* key = count > 1 ? words[1] : NULL;
  const char* value = deleting ? NULL : words[2];
  /* A null value asks for deletion, and a null key with it for the whole section. The size
     includes the final NUL: "on" gives 3, and an empty text gives 1, so setting a key to nothing
     is still a write and not a deletion. */
  s32 status = WriteINIFileValue_astring(words[0], key, value, value != NULL ? (u32)strlen(value) + 1 : 0, path, TRUE);
  if (status != 0) {
    code = ctl_status_error(ctl, status, "%s [%s]%s%s in %s", deleting ? "deleting" : "writing", words[0],
                            key != NULL ? " " : "", key != NULL ? key : "", path);
  } else if (ctl->json) {
    ctl_json_done(ctl, deleting ? "ini delete" : "ini set", "file", path);
  } else {
    fprintf(ctl->out, "%s [%s]%s%s in %s\n", deleting ? "Deleted" : "Wrote", words[0], key != NULL ? " " : "",
            key != NULL ? key : "", path);
  }
  /* path may be this same heap text, so it is freed only after the messages that print it. */
  SMFreeMem(owned);
  return code;
}

static int run(Ctl* ctl, int argc, char** argv) {
  if (argc < 2) return ctl_usage_error(ctl, group(), "ini needs 'get', 'set' or 'delete'");
  /* The arguments are passed on whole, which is why parse skips the first two words. */
  if (strcmp(argv[1], "get") == 0) return get(ctl, argc, argv);
  if (strcmp(argv[1], "set") == 0) return change(ctl, argc, argv, 0);
  if (strcmp(argv[1], "delete") == 0) return change(ctl, argc, argv, 1);
  return ctl_usage_error(ctl, group(), "unknown ini command '%s'", argv[1]);
}

const CommandGroup ctl_ini_group = {
    "ini", "read, write or delete INI values",
    "ini get [SECTION [KEY]] [--file PATH]\n"
    "       ktrbasctl ini set SECTION KEY VALUE [--file PATH]\n"
    "       ktrbasctl ini delete SECTION [KEY] [--file PATH]\n"
    "\n"
    "get      the value of KEY in SECTION; without KEY the section's keys; without\n"
    "         SECTION the file's sections\n"
    "set      writes KEY=VALUE in SECTION, adding the section or file when missing\n"
    "delete   removes KEY from SECTION, or without KEY the whole section\n"
    "\n"
    "The file is PATH, or the hardware layer's ktrast32.ini in the suite's INI folder.\n"
    "A rewrite goes through a temporary file, so an interrupted one loses nothing.\n",
    run};

static const CommandGroup* group(void) { return &ctl_ini_group; }
