/* cmos read: a range of CMOS bytes through one index/data port pair. */
#include <string.h>

#include "hexdump.h"
#include "smbios_access.h"

/* Turns "cmos read" and its arguments into one SMBIOS command block and prints the bytes that come
   back, as a hex dump or as one JSON object. run does all the range checks, so read_range narrows
   the port and offsets to 16 and 8 bits and sizes its buffer without testing them again. A usage
   error returns before any command is sent. */
static const CommandGroup* group(void);

/* The index ports the CMOS range command accepts: 0x70 to 0x78, each with
 * the data port after it. */
#define CMOS_FIRST_INDEX_PORT 0x70
#define CMOS_LAST_INDEX_PORT 0x78

static int read_range(Ctl* ctl, u32 indexPort, u32 first, u32 last) {
  /* Offsets 0x00 to 0xff give the widest range, 256 bytes, so the buffer holds any range that run
     lets through. */
  u8 bytes[256];
  memset(bytes, 0, sizeof bytes);
  SMBIOSCmdBlock block;
  block_start(&block, SMBIOS_CMD_CMOS_READ_RANGE);
  block_put16(&block, 8, (u16)indexPort);
  block_put16(&block, 10, (u16)(indexPort + 1));
  block_put8(&block, 12, (u8)first);
  block_put8(&block, 13, (u8)last);
  block_put_pointer(&block, 16, bytes);
  int code = smbios_run(ctl, &block);
  if (code != CTL_EXIT_OK) return code;
  /* The command can fail even though smbios_run succeeded, so both results must be good before the
     bytes are used. */
  if (block.status != 0) {
    return ctl_status_error(ctl, block.status, "reading CMOS 0x%02x to 0x%02x at port 0x%02x", (unsigned)first,
                            (unsigned)last, (unsigned)indexPort);
  }
  /* Both ends count: 0x10 to 0x1f gives 16 bytes. */
  u32 count = last - first + 1;
  if (ctl->json) {
    json_object_begin(&ctl->doc, NULL);
    json_string(&ctl->doc, "command", "cmos read");
    json_uint(&ctl->doc, "index_port", indexPort);
    json_uint(&ctl->doc, "data_port", indexPort + 1);
    json_uint(&ctl->doc, "first", first);
    json_uint(&ctl->doc, "last", last);
    json_hex(&ctl->doc, "bytes", bytes, count);
    json_object_end(&ctl->doc);
    json_finish(&ctl->doc);
  } else {
    fprintf(ctl->out, "CMOS at ports 0x%02x/0x%02x, offsets 0x%02x to 0x%02x:\n", (unsigned)indexPort,
            (unsigned)indexPort + 1, (unsigned)first, (unsigned)last);
    hexdump(ctl->out, "", bytes, count, first);
  }
  return CTL_EXIT_OK;
}

static int run(Ctl* ctl, int argc, char** argv) {
  if (argc < 2 || strcmp(argv[1], "read") != 0) return ctl_usage_error(ctl, group(), "cmos needs 'read'");
  u32 indexPort = CMOS_FIRST_INDEX_PORT;
  u32 numbers[2];
  int given = 0;
  for (int i = 2; i < argc; ++i) {
    int missing = 0;
    const char* port = ctl_option_value(argc, argv, &i, "--port", &missing);
    if (missing) return ctl_usage_error(ctl, group(), "--port needs an index port");
    if (port != NULL) {
      /* The parser is given only the upper limit, so the lower one is tested here; 0x6f parses but
         is refused. */
      if (!ctl_parse_u32(port, CMOS_LAST_INDEX_PORT, &indexPort) || indexPort < CMOS_FIRST_INDEX_PORT) {
        return ctl_usage_error(ctl, group(), "bad index port '%s' (0x70 to 0x78)", port);
      }
      continue;
    }
    /* The count is tested first, because a third offset would otherwise be stored past the end of
       numbers. */
    if (given == 2 || !ctl_parse_u32(argv[i], 255, &numbers[given])) {
      return ctl_usage_error(ctl, group(), "bad CMOS offset '%s' (0 to 0xff)", argv[i]);
    }
    ++given;
  }
  u32 first = given > 0 ? numbers[0] : 0;
  /* No offset reads 0x00 to 0x7f; a single 0x10 reads 0x10 to 0x10. */
  u32 last = given > 1 ? numbers[1] : given == 1 ? first : 0x7F;
  /* Without this test the unsigned count in read_range would wrap: 5 to 0 would give 0xfffffffc
     bytes. */
  if (last < first) return ctl_usage_error(ctl, group(), "the last offset lies before the first");
  return read_range(ctl, indexPort, first, last);
}

const CommandGroup ctl_cmos_group = {
    "cmos", "read a range of CMOS bytes",
    "cmos read [--port INDEXPORT] [FIRST [LAST]]\n"
    "\n"
    "Reads the CMOS bytes FIRST to LAST (default 0x00 to 0x7f; one offset alone\n"
    "reads that byte) through the index port INDEXPORT (0x70, the default, to 0x78)\n"
    "and the data port after it, and prints them in hex. The clock bytes 0 to 9\n"
    "of port 0x70 are read when the clock is not updating.\n",
    run};

static const CommandGroup* group(void) { return &ctl_cmos_group; }
