/* An end-to-end run of the shipped library, loaded with dlopen as a service
 * loads it, on the machine the driver script prepares: a memory image at
 * /dev/mem, a plain file at /dev/port, the registration files in place (or
 * absent) and no CAP_SYS_RAWIO.
 *
 *   service_e2e registered   LIBRARY WORKDIR INSTALLDIR PORTFILE
 *   service_e2e unregistered LIBRARY PORTFILE
 *   service_e2e exported     LIBRARY DMIDECODE
 *
 * The exported machine has no /dev/mem: its tables are only in the kernel's
 * DMI export, and what the library reads from there is compared with what
 * dmidecode decodes from the same files.
 *
 * Every check prints one line; the exit status is 0 when all passed. The
 * expected firmware values are those written by make_memory_image. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ktrbas/ktrbas.h>

/* Runs one of three scenarios against the library, chosen by the first argument, and counts the
   failed checks here; the count decides the exit status. Each scenario opens the library into
   g_library, reaches its names through SYM and unloads it at the end. SYM looks a name up anew at
   each use, so after a reload it finds the new copy. The checks build on each other: check_attach
   has to come first, because it watches the device state before and after the first hardware call,
   and the later ones use the device it attached. */
static int g_failures;
static void* g_library;

/* A failed check is printed and counted but does not end the run, so one run shows all the
   failures it can reach. */
static void report(int ok, const char* what, ...) {
  va_list args;
  va_start(args, what);
  printf("%s: ", ok ? "ok  " : "FAIL");
  vprintf(what, args);
  printf("\n");
  va_end(args);
  if (!ok) ++g_failures;
}

/* The condition is evaluated before the values printed with it, so the line
 * shows what the calls in the condition left behind. */
#define CHECK(condition, ...)       \
  do {                              \
    int passed_ = (condition);      \
    report(passed_, __VA_ARGS__);   \
  } while (0)

/* A missing name ends the program at once with status 1, because the caller would use the address
   straight away. */
static void* symbol(const char* name) {
  void* address = dlsym(g_library, name);
  if (address == NULL) {
    printf("FAIL: symbol %s missing: %s\n", name, dlerror());
    exit(1);
  }
  return address;
}

/* A pointer to an exported name, typed from its public declaration. */
#define SYM(name) ((__typeof__(&name))symbol(#name))

/* RTLD_NOW makes an unresolved reference fail here instead of at some later call, and RTLD_LOCAL
   keeps the library's names out of the global scope, so they are reached through the handle. The
   registered run calls this a second time after unloading. */
static void open_library(const char* path) {
  g_library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (g_library == NULL) {
    printf("FAIL: dlopen %s: %s\n", path, dlerror());
    exit(1);
  }
}

/* The System V objects of this IPC namespace: the lines of the files in /proc/sysvipc after
 * the heading. The driver runs the program in a namespace of its own, so any
 * object counted here is the library's or this program's. */
static int sysv_objects(void) {
  static const char* const kinds[] = {"/proc/sysvipc/sem", "/proc/sysvipc/shm", "/proc/sysvipc/msg"};
  int count = 0;
  size_t i;
  for (i = 0; i < sizeof kinds / sizeof kinds[0]; ++i) {
    char line[512];
    FILE* f = fopen(kinds[i], "r");
    int heading = 1;
    /* -1 means the count is unknown. It fails the checks for exactly 0 and the check for at least
       1, so an unreadable file cannot pass as an empty namespace. */
    if (f == NULL) return -1;
    while (fgets(line, sizeof line, f) != NULL) {
      /* The first line of each file is its column heading, not an object. */
      if (heading) {
        heading = 0;
        continue;
      }
      ++count;
    }
    fclose(f);
  }
  return count;
}

/* These helpers go byte by byte because the command block holds fields at odd offsets, such as the
   size at 3 and the address at 5. */
static u16 le16(const u8* p) { return (u16)(p[0] | (p[1] << 8)); }
/* The bytes are widened before the shift, so a top byte of 0x80 or more does not run into the sign
   bit of an int. */
static u32 le32(const u8* p) { return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24); }
static void put16(u8* p, u16 v) {
  p[0] = (u8)v;
  p[1] = (u8)(v >> 8);
}
static void put32(u8* p, u32 v) {
  put16(p, (u16)v);
  put16(p + 2, (u16)(v >> 16));
}

/* The sum is kept modulo 256, as the checksum byte after the service tag needs it. */
static u8 sum8(const u8* bytes, size_t count) {
  u8 sum = 0;
  size_t i;
  for (i = 0; i < count; ++i) sum = (u8)(sum + bytes[i]);
  return sum;
}

/* The whole of a small file, NUL-terminated; the length in *length. */
static char* slurp(const char* path, size_t* length) {
  /* Shared by all calls: a result is good only until the next slurp, also when that comes through
     file_has_ucs2 or file_is_zero. A longer file is cut at 131071 bytes, which still covers the
     65536 of the port file. */
  static char buffer[131072];
  size_t got;
  FILE* f = fopen(path, "rb");
  *length = 0;
  if (f == NULL) return NULL;
  got = fread(buffer, 1, sizeof buffer - 1, f);
  fclose(f);
  buffer[got] = '\0';
  *length = got;
  return buffer;
}

/* True when text appears in the file as UCS-2 little-endian units. */
static int file_has_ucs2(const char* path, const char* text) {
  size_t length, n = strlen(text), i, j;
  const char* bytes = slurp(path, &length);
  if (bytes == NULL) return 0;
  /* Moves on by single bytes, so the text is found at odd offsets too. A text of 11 characters
     needs 22 bytes; in a shorter file the loop does not run and the answer is 0. */
  for (i = 0; i + 2 * n <= length; ++i) {
    /* The condition does the whole comparison: each unit must have the character in its low byte
       and zero in its high byte. j reaches n only on a full match. */
    for (j = 0; j < n && bytes[i + 2 * j] == text[j] && bytes[i + 2 * j + 1] == 0; ++j) {
    }
    if (j == n) return 1;
  }
  return 0;
}

/* True when the first length bytes of the file are all zero. */
static int file_is_zero(const char* path, size_t length) {
  size_t got, i;
  const char* bytes = slurp(path, &got);
  /* A missing or too short file counts as not zero, so the check cannot pass for want of data. */
  if (bytes == NULL || got < length) return 0;
  for (i = 0; i < length; ++i)
    if (bytes[i] != 0) return 0;
  return 1;
}

/* ---- registered machine ---------------------------------------------- */

#define SMBIOS_STRUCTURES 5
/* The order is that in which machine_table adds the structures, with the end-of-table structure
   last. The list, its count and that function have to change together. */
static const u8 kStructureTypes[SMBIOS_STRUCTURES] = {0, 1, 3, 0x84, 127};

/* The order of the checks is the test: first the state left by loading alone, then calls that must
   not open the device, then the first one that does. A hardware call moved up would spoil the
   checks for device state 0. */
static void check_attach(void) {
  s32* attachState = SYM(modAttachStateG);
  s32* deviceState = SYM(modDeviceStateG);
  s32* useCount = SYM(g_KTSUPTUseCount);
  FERXDeviceIoControlFN* requestFunction = SYM(pfnUHDeviceIOControlG);
  UHBASDeviceContext** userContext = SYM(pUHCDG);
  u8 version[2] = {0, 0};

  CHECK(*attachState == FERX_STATE_ATTACHED, "constructor attached the module (state %d)", (int)*attachState);
  CHECK(*SYM(modAttachCountG) == 1, "one module attach counted");
  CHECK(*useCount == 1, "support layer attached once at load (count %d)", (int)*useCount);
  /* The attach here and the detach in the next check are a pair; they bring the count back to 1
     for the rest of the run. */
  CHECK(SYM(KTSUPTAttach)() == TRUE && *useCount == 2, "a nested support attach counts (count %d)", (int)*useCount);
  CHECK(SYM(KTSUPTDetach)() == TRUE && *useCount == 1, "its detach only counts down (count %d)", (int)*useCount);
  CHECK(SYM(p_gZURegPathFileName) != NULL && *SYM(p_gZURegPathFileName) != NULL &&
            strstr(*SYM(p_gZURegPathFileName), "/suite/zureg.cfg") != NULL,
        "registration path read from /etc/zureg.ini");

  /* State 0 and an empty request function are what loading leaves; the same pointers are read
     again after the first hardware call. */
  CHECK(*deviceState == 0 && *requestFunction == NULL, "device not opened at load");
  CHECK(SYM(KTRBASAPIGetMajorVersion)() == 9 && SYM(KTRBASAPIGetMinorVersion)() == 3 &&
            SYM(KTRBASAPIGetRevision)() == 1 && *deviceState == 0,
        "version numbers 9.3.1 without a device attach");

  /* The minor number 3 and the revision 1 come together as 31 in the second byte. */
  CHECK(SYM(KTRBASAPIVersion)(version) == TRUE && version[0] == 9 && version[1] == 31,
        "KTRBASAPIVersion gives 9 and 31 (got %u %u)", version[0], version[1]);
  CHECK(*deviceState == 2, "first hardware call attached the device");
  /* The pointer is tested before its fields are read, and again in the printed value, because the
     arguments are evaluated even when the check failed. */
  CHECK(*userContext != NULL && *requestFunction != NULL && (*userContext)->header.flags == 0x22 &&
            strcmp((*userContext)->header.pName, "ktrbas") == 0,
        "user-mode path taken (context flags 0x%02x)", *userContext ? (*userContext)->header.flags : 0);
  CHECK(SYM(GetModuleDeviceHandle)() == 2, "no device file: device handle 2 (got %d)",
        (int)SYM(GetModuleDeviceHandle)());
}

/* Most requests here go through one command block: it is zeroed, its parameter bytes are filled
   in, and the answer comes back in the same bytes. The return value tells that the command was
   carried to the library's handler, while status holds the outcome. The CPU bitmap has one bit for
   each APIC ID: 0, 2 and 4 give 1 + 4 + 16 = 0x15. */
static void check_smbios(void) {
  booln (*command)(SMBIOSCmdBlock*) = SYM(KTRBASSMBIOSCommand);
  SMBIOSCmdBlock block;
  u8 major = 0, minor = 0;
  u8 contexts[16][8];
  u8 structure[512];
  astring bios[128];
  u8 tag[80];
  u32 count;
  int i;

  CHECK(SYM(KTRBASSMBIOSVersion)(&major, &minor) == TRUE && major == 2 && minor == 8,
        "SMBIOS version 2.8 (got %u.%u)", major, minor);

  memset(&block, 0, sizeof block);
  block.command = SMBIOS_CMD_TABLE_INFO;
  CHECK(command(&block) == TRUE && block.status == 0, "table information: status %d", (int)block.status);
  /* The answer has a present flag at 0, the version at 2 and 3, the table address at 4 and the
     number of structures at 10. */
  CHECK(le16(block.parameters) == 1 && block.parameters[2] == 2 && block.parameters[3] == 8 &&
            le32(block.parameters + 4) == 0x90000 && le16(block.parameters + 10) == SMBIOS_STRUCTURES,
        "table information: present, 2.8, at 0x%x, %u structures", le32(block.parameters + 4),
        le16(block.parameters + 10));
  CHECK(le16(block.parameters + 18) == 1 && le32(block.parameters + 20) == 0xF0400,
        "$PIR found at 0x%x", le32(block.parameters + 20));

  memset(&block, 0, sizeof block);
  memset(contexts, 0, sizeof contexts);
  block.command = SMBIOS_CMD_ENUM_ALL;
  /* Addresses travel in the block as 32 bits, so this program works only where its own addresses
     fit in them, as in a 32-bit process. */
  put32(block.parameters, (u32)(size_t)contexts);
  /* Goes in as the number of contexts there is room for and comes back as the number of structures
     found. */
  put32(block.parameters + 4, 16);
  CHECK(command(&block) == TRUE && block.status == 0 && le32(block.parameters + 4) == SMBIOS_STRUCTURES,
        "enumeration: status %d, %u structures", (int)block.status, le32(block.parameters + 4));
  /* Saved here because the loop clears the block for each request. */
  count = le32(block.parameters + 4);
  /* Bounded by both numbers, so a short enumeration is not followed into contexts that were never
     filled. */
  for (i = 0; i < SMBIOS_STRUCTURES && (u32)i < count; ++i) {
    u16 size;
    memset(&block, 0, sizeof block);
    block.command = SMBIOS_CMD_STRUCT_BY_CTX;
    memcpy(block.parameters, contexts[i], 8);
    put32(block.parameters + 8, (u32)(size_t)structure);
    /* The size field carries the room in and the structure's length out. */
    put16(block.parameters + 12, sizeof structure);
    /* The fill is not zero, so the two closing zero bytes checked below must have been written by
       the command. */
    memset(structure, 0xEE, sizeof structure);
    command(&block);
    size = le16(block.parameters + 12);
    /* Bytes 4 to 7 of a context repeat the structure's own header: type, length and handle. Each
       structure ends in two zero bytes, with or without strings. */
    CHECK(block.status == 0 && contexts[i][4] == kStructureTypes[i] && structure[0] == kStructureTypes[i] &&
              size >= 4 && size <= sizeof structure && structure[size - 1] == 0 && structure[size - 2] == 0 &&
              memcmp(structure, contexts[i] + 4, 4) == 0,
          "structure %d by context: type %u, %u bytes, status %d", i, structure[0], size, (int)block.status);
    /* A 4-byte header and 4 data bytes make the formatted length 8; "e2e" with its NUL and the
       closing NUL add 5, so 13 in all. */
    if (kStructureTypes[i] == 0x84)
      CHECK(structure[1] == 8 && memcmp(structure + 4, "\x11\x22\x33\x44", 4) == 0 &&
                memcmp(structure + 8, "e2e\0\0", 5) == 0 && size == 13,
            "maker structure carries its bytes and string");
  }

  /* The road of one request: the first type 1 structure through command 2. */
  memset(&block, 0, sizeof block);
  block.command = SMBIOS_CMD_STRUCT_BY_TYPE;
  /* Byte 0 is the type wanted and the number after it stays 0 for the first match; the room
     follows at 3 and the buffer address at 5. */
  block.parameters[0] = 1;
  put16(block.parameters + 3, sizeof structure);
  put32(block.parameters + 5, (u32)(size_t)structure);
  memset(structure, 0, sizeof structure);
  /* The 22 bytes are the 21 characters and the NUL, so the string must also end where it should. */
  CHECK(command(&block) == TRUE && block.status == 0 && structure[0] == 1 && le16(structure + 2) == 0x0100 &&
            memmem(structure, le16(block.parameters + 3), "Quon System Tarnholme", 22) != NULL,
        "system information by type: status %d", (int)block.status);

  memset(&block, 0, sizeof block);
  block.command = SMBIOS_CMD_STRUCT_BY_TYPE;
  block.parameters[0] = 1;
  /* Eight bytes do not hold even the text of this structure's strings, so the command has to
     refuse. */
  put16(block.parameters + 3, 8);
  put32(block.parameters + 5, (u32)(size_t)structure);
  command(&block);
  CHECK(block.status == 2, "a buffer too small for the structure gives 2 (got %d)", (int)block.status);

  memset(&block, 0, sizeof block);
  block.command = 4;
  /* The call itself is TRUE even for a command nobody knows; the refusal shows in status alone. */
  CHECK(command(&block) == TRUE && block.status == 1, "an unknown command gives 1 (got %d)", (int)block.status);

  memset(tag, 0, sizeof tag);
  /* Seven characters are followed by their sum modulo 256 and then a zero byte. */
  CHECK(SYM(KTRBASHostTagControl)(0, tag) == TRUE && memcmp(tag, "7XQ4P2J", 7) == 0 && tag[7] == sum8(tag, 7) &&
            tag[8] == 0,
        "service tag from SMBIOS: %.7s", (const char*)tag);

  memset(bios, 0, sizeof bios);
  CHECK(SYM(KTRBASBIOSVersion)(bios) == TRUE && strcmp(bios, "A07") == 0, "BIOS version %s", bios);

  memset(&block, 0, sizeof block);
  block.command = SMBIOS_CMD_MP_TABLE_INFO;
  CHECK(command(&block) == TRUE && block.status == 0 && le16(block.parameters) == 1 &&
            le32(block.parameters + 4) == 0xF1000,
        "MP table present, configuration table at 0x%x", le32(block.parameters + 4));

  /* Processors with local APIC IDs 0, 2 and 4 (the third disabled, which
   * the map does not look at) on a machine without a maker's system ID. */
  CHECK(SYM(KTRBASGetCPUNumPosBitmap)(&count) == TRUE && count == 0x15, "CPU position bitmap 0x%x", count);
  memset(&block, 0, sizeof block);
  memset(structure, 0, sizeof structure);
  block.command = SMBIOS_CMD_MP_BASE_ENTRY;
  block.parameters[0] = 0;
  /* Entries are counted from 0 within their type, so 1 is the second processor, the one with APIC
     ID 2. A processor entry is 20 bytes long. */
  put16(block.parameters + 1, 1);
  put16(block.parameters + 3, sizeof structure);
  put32(block.parameters + 5, (u32)(size_t)structure);
  CHECK(command(&block) == TRUE && block.status == 0 && structure[0] == 0 && structure[1] == 2 &&
            le16(block.parameters + 3) == 20,
        "second processor entry of the MP table: APIC ID %u, %u bytes", structure[1], le16(block.parameters + 3));

  memset(&block, 0, sizeof block);
  memset(structure, 0, sizeof structure);
  block.command = SMBIOS_CMD_PCI_IRQ_TABLE;
  put32(block.parameters, 48);
  put32(block.parameters + 4, (u32)(size_t)structure);
  CHECK(command(&block) == TRUE && block.status == 0 && memcmp(structure, "$PIR", 4) == 0,
        "interrupt routing table read: status %d", (int)block.status);
}

/* True when CAP_SYS_RAWIO (bit 17) is in the effective set. */
static int has_rawio(void) {
  char line[256];
  /* Starts with all bits set, so a missing CapEff line counts as having the capability and fails
     the check, just as an unreadable file does. */
  unsigned long long caps = ~0ULL;
  FILE* f = fopen("/proc/self/status", "r");
  if (f == NULL) return 1;
  while (fgets(line, sizeof line, f) != NULL)
    if (sscanf(line, "CapEff: %llx", &caps) == 1) break;
  fclose(f);
  return (caps >> 17) & 1;
}

/* Each direction is tested against the file itself, opened beside the library: what the library
   writes is read with pread, and what it reads was planted with pwrite. The port number is the
   offset in the file. */
static void check_memory_and_ports(const char* portFile) {
  u8 bytes[5] = {0};
  u8 value = 0;
  int fd;
  CHECK(!has_rawio(), "running without CAP_SYS_RAWIO");
  CHECK(SYM(KTRBASPhysicalMemoryRead)(0xF0100, bytes, 4) == TRUE && memcmp(bytes, "_SM_", 4) == 0,
        "physical memory read of the entry point");

  /* Without CAP_SYS_RAWIO the port accesses go to the file at /dev/port. */
  CHECK(SYM(KTRBASPPWriteBT)(0x80, 0x5A) == 0, "port write returns 0");
  fd = open(portFile, O_RDWR);
  CHECK(fd >= 0 && pread(fd, &value, 1, 0x80) == 1 && value == 0x5A, "the port write reached /dev/port (0x%02x)",
        value);
  /* A value other than the one written before, at the next port, so the read below cannot answer
     with the old byte. */
  value = 0xC3;
  CHECK(fd >= 0 && pwrite(fd, &value, 1, 0x81) == 1, "port byte planted in /dev/port");
  if (fd >= 0) close(fd);
  CHECK(SYM(KTRBASPPReadBT)(0x81) == 0xC3, "port read through /dev/port");

  /* The "DW" pair moves 16 bits, little-endian, and touches no byte beside. */
  {
    /* The first two bytes are 0x1234 in little-endian order. The 0xAA bytes surround the write at
       0x93, which covers elements 3 and 4; elements 2 and 5 have to stay 0xAA. */
    static const u8 planted[6] = {0x34, 0x12, 0xAA, 0xAA, 0xAA, 0xAA};
    u8 after[6] = {0};
    u16 word;
    fd = open(portFile, O_RDWR);
    CHECK(fd >= 0 && pwrite(fd, planted, sizeof planted, 0x90) == (ssize_t)sizeof planted, "port words planted");
    word = SYM(KTRBASPPReadDW)(0x90);
    CHECK(word == 0x1234, "16-bit port read: 0x%04x", word);
    /* An odd port on purpose: the two bytes go to 0x93 and 0x94 and are not moved to an even
       address. */
    CHECK(SYM(KTRBASPPWriteDW)(0x93, 0xBEEF) == 0, "16-bit port write returns 0");
    CHECK(fd >= 0 && pread(fd, after, sizeof after, 0x90) == (ssize_t)sizeof after && after[2] == 0xAA &&
              after[3] == 0xEF && after[4] == 0xBE && after[5] == 0xAA,
          "16-bit port write wrote two bytes: %02x %02x %02x %02x", after[2], after[3], after[4], after[5]);
    if (fd >= 0) close(fd);
  }
}

static void check_memory_write(void) {
  static const char text[] = "written by the e2e service";
  char back[sizeof text] = "";
  int fd;
  CHECK(SYM(KTRBASPhysicalMemoryWrite)(0x7000, text, sizeof text) == TRUE, "physical memory write");
  /* Read without the library, so a write that was only kept in memory would be noticed. */
  fd = open("/dev/mem", O_RDONLY);
  CHECK(fd >= 0 && pread(fd, back, sizeof back, 0x7000) == (ssize_t)sizeof back && memcmp(back, text, sizeof text) == 0,
        "the write landed in the memory image");
  if (fd >= 0) close(fd);
  /* Cleared so that the next comparison cannot pass on the bytes just read from the file. */
  memset(back, 0, sizeof back);
  CHECK(SYM(KTRBASPhysicalMemoryRead)(0x7000, back, sizeof back) == TRUE && memcmp(back, text, sizeof text) == 0,
        "and reads back through the library");
}

static void check_ini(const char* workdir) {
  char path[512], buffer[64];
  /* size is the room on the way in and the length on the way out, so it is set again before each
     read. */
  u32 size = sizeof buffer, number = 0, seven = 7;
  size_t length;
  const char* text;
  snprintf(path, sizeof path, "%s/service.ini", workdir);

  /* The length 6 counts the NUL of "hello"; the read below reports the same 6. */
  CHECK(SYM(WriteINIFileValue_astring)("e2e", "greeting", "hello", 6, path, TRUE) == 0, "INI write of a text");
  CHECK(SYM(WriteINIFileValue_u32)("e2e", "count", &seven, sizeof seven, path, TRUE) == 0, "INI write of a u32");
  CHECK(SYM(ReadINIFileValue_astring)("e2e", "greeting", buffer, &size, NULL, 0, path, TRUE) == 0 &&
            strcmp(buffer, "hello") == 0 && size == 6,
        "INI read of the text: %s (%u bytes)", buffer, size);
  /* The text read left 6 here, which is not the size of a u32. */
  size = sizeof number;
  CHECK(SYM(ReadINIFileValue_u32)("e2e", "count", &number, &size, NULL, 0, path, TRUE) == 0 && number == 7,
        "INI read of the u32: %u", number);
  size = sizeof buffer;
  CHECK(SYM(ReadINIFileValue_astring)("e2e", "missing", buffer, &size, NULL, 0, path, TRUE) == 263,
        "INI read of a missing key gives 263");
  /* The strstr calls rely on the NUL that slurp puts after the file's bytes. */
  text = slurp(path, &length);
  CHECK(text != NULL && strstr(text, "[e2e]") != NULL && strstr(text, "greeting=hello") != NULL &&
            strstr(text, "count=7") != NULL,
        "INI file holds the section and both keys");
}

/* A child process that sees the parent's named mutex and semaphore. It
 * reports through its exit status: 0 when every step went as expected. */
static int child_sync(int toParent, int fromParent) {
  /* Each step that can fail has its own exit status, from 10 to 17, which the parent prints; that
     tells which step went wrong without any output from the child. */
  void* mutex = SYM(SMMutexOpen)("e2e.mutex");
  void* semaphore = SYM(SMSemaphoreOpen)("e2e.semaphore");
  char go;
  if (mutex == NULL || semaphore == NULL) return 10;
  /* With a timeout of 0 the call does not wait, and 3 says that the object was not to be had. */
  if (SYM(SMMutexLock)(mutex, 0) != 3) return 11; /* the parent holds it */
  if (SYM(SMSemaphoreAcquireWait)(semaphore, 0) != 3) return 12;
  /* Tells the parent that both refusals were seen; it must not release anything before that. */
  if (write(toParent, "w", 1) != 1) return 13;
  if (read(fromParent, &go, 1) != 1) return 14;
  /* The waits from here on have a bound, so a release that never reaches this process ends in an
     exit status and not in a hang. */
  if (SYM(SMSemaphoreAcquireWait)(semaphore, 10000) != 0) return 15; /* released by the parent */
  if (SYM(SMMutexLock)(mutex, 10000) != 0) return 16;                /* unlocked by the parent */
  if (SYM(SMMutexUnLock)(mutex) != 0) return 17;
  SYM(SMMutexDestroy)(mutex);
  SYM(SMSemaphoreDestroy)(semaphore);
  return 0;
}

/* The parent holds the mutex and an empty semaphore while the child finds both taken; two pipes
   keep the steps in order. The parent then lets go of both, and the child has to get them within
   its timeouts. */
static void check_sync(void) {
  void* mutex = SYM(SMMutexCreate)("e2e.mutex");
  /* Starts at 0, so nobody can take it before the parent's release. */
  void* semaphore = SYM(SMSemaphoreCreate)("e2e.semaphore", 0);
  int toParent[2], fromParent[2], status = -1;
  char ready = 0;
  pid_t child;
  /* A value the release cannot leave by chance: the expected 0 must have been written by the call. */
  u32 previous = 99;

  CHECK(mutex != NULL && semaphore != NULL, "named mutex and semaphore created");
  if (mutex == NULL || semaphore == NULL) return;
  CHECK(sysv_objects() >= 1, "the semaphore is a System V object (%d in the namespace)", sysv_objects());
  {
    astring* ipcDirectory = *SYM(p_gIPCPathName);
    char registry[512] = "";
    if (ipcDirectory != NULL) snprintf(registry, sizeof registry, "%s/.lxsuptIPCini", ipcDirectory);
    CHECK(ipcDirectory != NULL && strstr(ipcDirectory, "/vardata/.ipc") != NULL && access(registry, F_OK) == 0,
          "key registry in the IPC directory named by the registration file: %s", registry);
  }
  /* Has to happen before the fork, so that the child finds the mutex held from its first step. */
  CHECK(SYM(SMMutexLock)(mutex, 0) == 0, "parent locks the mutex");
  if (pipe(toParent) != 0 || pipe(fromParent) != 0) {
    CHECK(0, "pipes: %s", strerror(errno));
    return;
  }
  /* Unwritten output would be copied into the child and could appear twice, since symbol() ends a
     process with exit(), which flushes it. */
  fflush(stdout);
  child = fork();
  /* _exit runs no exit handlers and no library destructors, so the child does not tear down the
     library state it shares with the parent. */
  if (child == 0) _exit(child_sync(toParent[1], fromParent[0]));
  CHECK(child > 0 && read(toParent[0], &ready, 1) == 1 && ready == 'w', "child found both objects held");
  CHECK(SYM(SMSemaphoreRelease)(semaphore, 1, &previous) == 0 && previous == 0, "parent releases the semaphore");
  CHECK(SYM(SMMutexUnLock)(mutex) == 0, "parent unlocks the mutex");
  if (write(fromParent[1], "g", 1) != 1) CHECK(0, "pipe write");
  /* waitpid comes first in the condition, so status is filled in before it is taken apart here and
     in the printed value. */
  CHECK(child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0,
        "child took the semaphore and the mutex (exit %d)", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  /* The one unit released was used up by the child, so the count is 0 again. */
  CHECK(SYM(SMSemaphoreAcquireWait)(semaphore, 0) == 3, "the child's take emptied the semaphore");
  CHECK(SYM(SMMutexLock)(mutex, 0) == 0 && SYM(SMMutexUnLock)(mutex) == 0, "mutex free again after the child");
  close(toParent[0]);
  close(toParent[1]);
  close(fromParent[0]);
  close(fromParent[1]);
  /* Destroyed here, because the caller expects no System V object to remain after the unload. */
  SYM(SMSemaphoreDestroy)(semaphore);
  SYM(SMMutexDestroy)(mutex);
}

static void check_logs(const char* installdir) {
  char textLog[512], xmlLog[512], reported[512];
  u32 size = sizeof reported;
  size_t length;
  const char* xml;
  snprintf(textLog, sizeof textLog, "%s/log/ktsys32.log", installdir);
  snprintf(xmlLog, sizeof xmlLog, "%s/log/ktsys32.xml", installdir);

  /* 4 selects the text log here; the append below combines it with 8 for the XML log. */
  CHECK(SYM(GetSMLogPathFileName)(4, reported, &size) == 0 && strcmp(reported, textLog) == 0,
        "text log path from the registry: %s", reported);
  CHECK(SYM(AppendToSMLog)(4 | 8, 4, 2, 4711, "e2e service", "End-to-end event", NULL, 0) == 0,
        "event logged to the text and XML logs");
  xml = slurp(xmlLog, &length);
  /* All the searches in the XML text are made before file_has_ucs2 is called, which loads the
     other log into the same buffer. */
  CHECK(xml != NULL && strstr(xml, "End-to-end event") != NULL && strstr(xml, "4711") != NULL &&
            strstr(xml, "e2e service") != NULL && strstr(xml, (const char*)symbol("xmlLogEndTag")) != NULL,
        "XML log holds the event and its closing tag");
  /* In UCS-2 every second byte of this text is zero, so strstr would stop after the first
     character. */
  CHECK(file_has_ucs2(textLog, "End-to-end event") && file_has_ucs2(textLog, "e2e service"),
        "text log holds the event in UCS-2");
}

static int run_registered(const char* library, const char* workdir, const char* installdir, const char* portFile) {
  /* Counted before the load: the zero expected after the unload means something only if the
     namespace was empty to begin with. */
  int before = sysv_objects(), after;
  CHECK(before == 0, "no System V object before the load (%d)", before);
  open_library(library);
  check_attach();
  check_smbios();
  check_memory_and_ports(portFile);
  check_memory_write();
  check_ini(workdir);
  check_sync();
  check_logs(installdir);
  /* RTLD_NOLOAD gives a handle only if the library is still in memory, so NULL shows that dlclose
     really removed it and did not just lower a count. */
  CHECK(dlclose(g_library) == 0 && dlopen(library, RTLD_NOW | RTLD_NOLOAD) == NULL, "dlclose unloaded the library");
  after = sysv_objects();
  CHECK(after == 0, "no System V object left after the unload (%d)", after);

  /* A service that unloads and loads the library again gets a fresh attach. */
  {
    u8 major = 0, minor = 0;
    /* Puts the new handle in g_library; addresses from the first load must not be used any more. */
    open_library(library);
    CHECK(*SYM(modAttachStateG) == FERX_STATE_ATTACHED && *SYM(g_KTSUPTUseCount) == 1 && *SYM(modDeviceStateG) == 0,
          "reloaded: attached again, device not yet opened");
    /* The version call runs first in the condition, so the device state is read after the attach
       it causes. */
    CHECK(SYM(KTRBASSMBIOSVersion)(&major, &minor) == TRUE && major == 2 && minor == 8 && *SYM(modDeviceStateG) == 2,
          "reloaded: the first hardware call attaches the device again (%u.%u)", major, minor);
    CHECK(dlclose(g_library) == 0 && dlopen(library, RTLD_NOW | RTLD_NOLOAD) == NULL, "second unload");
    after = sysv_objects();
    CHECK(after == 0, "no System V object left after the second unload (%d)", after);
  }
  return g_failures == 0 ? 0 : 1;
}

/* ---- machine without registration ------------------------------------ */

static int run_unregistered(const char* library, const char* portFile) {
  u8 bytes[128];
  astring text[128];
  u8 major = 0, minor = 0, systemId = 0;
  u16 twoByteId = 0;
  u32 word = 0;
  SMBIOSCmdBlock block;
  CallIntfBuffer callBuffer;
  /* One entry for each CALL line below, 11 of both; another CALL needs a larger array, as the
     macro does not check n. */
  struct {
    const char* name;
    booln result;
  } calls[11];
  size_t i, n = 0;

  open_library(library);
  CHECK(*SYM(modAttachStateG) == FERX_STATE_DETACHED && *SYM(g_KTSUPTUseCount) == 0,
        "no registration: the module stays detached");
  CHECK(SYM(IsModuleExiting)() == TRUE && SYM(GetModuleECI)() == NULL && SYM(GetModuleDeviceHandle)() == -1,
        "module functions report the detached module");

  memset(&block, 0, sizeof block);
  block.command = SMBIOS_CMD_TABLE_INFO;
  /* A value no command would leave, to show afterwards that the refused command did not write to
     the block. */
  block.status = 12345;
  memset(&callBuffer, 0, sizeof callBuffer);
/* Makes the call and keeps its text and result; the loop after the list reports them all, so the
   text printed is the expression as written here. */
#define CALL(expression) \
  do {                   \
    calls[n].name = #expression; \
    calls[n].result = (expression); \
    ++n;                 \
  } while (0)
  CALL(SYM(KTRBASAPIVersion)(bytes));
  CALL(SYM(KTRBASDriverVersion)(bytes));
  CALL(SYM(KTRBASHostInfo)(bytes));
  CALL(SYM(KTRBASHostInfoEx)(&systemId, &twoByteId, &word));
  CALL(SYM(KTRBASHostTagControl)(0, bytes));
  CALL(SYM(KTRBASBIOSVersion)(text));
  CALL(SYM(KTRBASSMBIOSVersion)(&major, &minor));
  CALL(SYM(KTRBASSMBIOSCommand)(&block));
  CALL(SYM(KTRBASGetCPUNumPosBitmap)(&word));
  CALL(SYM(KTRBASCallingInterfaceCommand)(&callBuffer));
  CALL(SYM(KTRBASCallingInterfaceCommandEx)(&callBuffer, sizeof callBuffer, 0));
#undef CALL
  for (i = 0; i < n; ++i) CHECK(calls[i].result == FALSE, "%s is FALSE", calls[i].name);
  CHECK(block.status == 12345, "the refused SMBIOS command left its block alone");

  memset(bytes, 0, sizeof bytes);
  CHECK(SYM(KTRBASAPMCommand)(bytes, sizeof bytes) == -1, "KTRBASAPMCommand is -1");
  CHECK(SYM(KTRBASAPMWriteWDAction)(bytes) == -1, "KTRBASAPMWriteWDAction is -1");
  CHECK(SYM(KTRBASAPMHostControl)(bytes) == -1, "KTRBASAPMHostControl is -1");
  CHECK(SYM(KTRBASAPMInitializeQuery)(&word) == -1, "KTRBASAPMInitializeQuery is -1");
  /* Without a user-mode attach there is no memory and port context. */
  CHECK(SYM(KTRBASPPReadBT)(0x80) == 0xFF, "port byte read gives all ones");
  /* The 16-bit read gives 0xFFFF where the byte read gives 0xFF: all ones in its own width. */
  CHECK(SYM(KTRBASPPReadDW)(0x80) == 0xFFFF, "port word read gives all ones");
  CHECK(SYM(KTRBASPPWriteBT)(0x80, 0x5A) == -1, "port byte write gives -1");
  CHECK(SYM(KTRBASPPWriteDW)(0x80, 0x5A5A) == -1, "port word write gives -1");
  CHECK(SYM(KTRBASPhysicalMemoryRead)(0xF0100, bytes, 4) == FALSE, "physical memory read is FALSE");
  CHECK(SYM(KTRBASPhysicalMemoryWrite)(0x7000, bytes, 4) == FALSE, "physical memory write is FALSE");
  /* The whole file is looked at, 65536 ports with one byte each, so a write to a wrong port would
     be seen too. */
  CHECK(file_is_zero(portFile, 65536), "nothing reached /dev/port");
  CHECK(*SYM(modDeviceStateG) == 0 && *SYM(pfnUHDeviceIOControlG) == NULL && *SYM(pUHCDG) == NULL,
        "no device was attached");
  CHECK(dlclose(g_library) == 0 && dlopen(library, RTLD_NOW | RTLD_NOLOAD) == NULL, "dlclose unloaded the library");
  return g_failures == 0 ? 0 : 1;
}

/* ---- machine with only the kernel's DMI export ------------------------ */

#define MAX_DECODED 32
#define MAX_STRUCT 1024

/* One structure as dmidecode -u shows it: the header and formatted area,
 * then the strings' bytes with their NULs, put back together. */
typedef struct {
  u8 bytes[MAX_STRUCT];
  size_t size;
} Decoded;

/* count is the number dmidecode prints, n the number of structures taken from its output. count
   stays 0 when that line is absent, and the comparison then leaves it out. */
typedef struct {
  unsigned major, minor;
  unsigned count;
  Decoded structs[MAX_DECODED];
  size_t n;
  char biosVersion[128];
} Dmidecode;

/* Appends the byte pairs of a line of hexadecimal bytes; 0 when the line is
 * not one. */
static int hex_line(const char* line, Decoded* into) {
  /* Works through pairs of digits parted by blanks. A line that breaks the pattern anywhere is not
     a line of bytes, so what was appended from it is taken back. */
  const char* p = line;
  size_t start = into->size;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '\0' || *p == '\n') return 0;
  while (*p != '\0' && *p != '\n') {
    unsigned value;
    /* The second character is tested before the third is looked at, so a line ending after one
       digit is not read past its end. */
    if (sscanf(p, "%2X", &value) != 1 || p[1] == '\0' || (p[2] != ' ' && p[2] != '\n' && p[2] != '\0')) {
      into->size = start;
      return 0;
    }
    /* Bytes beyond the array are dropped; the size then no longer matches the library's and the
       comparison fails. */
    if (into->size < MAX_STRUCT) into->bytes[into->size++] = (u8)value;
    p += 2;
    while (*p == ' ') ++p;
  }
  return 1;
}

/* Turns the text of the dump back into the bytes of each structure. A "Handle" line closes the
   structure before it and opens the next, and the lines between add bytes to the open one. A
   second run fetches the BIOS version. */
static int run_dmidecode(const char* dmidecode, Dmidecode* out) {
  char command[512], line[512];
  FILE* pipe;
  Decoded* current = NULL;
  /* In the string set, each string's bytes (ending in 00) come before its
   * text, which is skipped: a text may look like hexadecimal bytes. */
  int inStrings = 0, hadStrings = 0, textNext = 0;
  memset(out, 0, sizeof *out);
  snprintf(command, sizeof command, "%s -u 2>&1", dmidecode);
  pipe = popen(command, "r");
  if (pipe == NULL) return 0;
  while (fgets(line, sizeof line, pipe) != NULL) {
    unsigned handle, type, length;
    if (sscanf(line, "SMBIOS %u.%u", &out->major, &out->minor) == 2) continue;
    if (strstr(line, "structures occupying") != NULL && sscanf(line, "%u", &out->count) == 1) continue;
    if (sscanf(line, "Handle 0x%X, DMI type %u, %u bytes", &handle, &type, &length) == 3) {
      if (current != NULL) {
        /* The string set's closing NUL; a structure without strings has two. */
        current->bytes[current->size++] = 0;
        if (!hadStrings) current->bytes[current->size++] = 0;
      }
      /* With the array full there is no open structure, and the lines up to the next "Handle" are
         passed over. */
      current = out->n < MAX_DECODED ? &out->structs[out->n++] : NULL;
      inStrings = hadStrings = textNext = 0;
      continue;
    }
    if (current == NULL) continue;
    if (strstr(line, "Strings:") != NULL) {
      inStrings = hadStrings = 1;
      continue;
    }
    if (strstr(line, "Header and Data:") != NULL) continue;
    if (textNext) {
      textNext = 0;
      continue;
    }
    if (current->size + 2 < MAX_STRUCT && hex_line(line, current) && inStrings) {
      /* A long string takes several lines of bytes, and only the line that ends in 00 is followed
         by the text. */
      textNext = current->size > 0 && current->bytes[current->size - 1] == 0;
    }
  }
  /* No "Handle" line follows the last structure, so its closing NULs are added here. */
  if (current != NULL) {
    current->bytes[current->size++] = 0;
    if (!hadStrings) current->bytes[current->size++] = 0;
  }
  pclose(pipe);
  snprintf(command, sizeof command, "%s -s bios-version 2>/dev/null", dmidecode);
  pipe = popen(command, "r");
  if (pipe == NULL) return 0;
  if (fgets(out->biosVersion, sizeof out->biosVersion, pipe) != NULL) {
    out->biosVersion[strcspn(out->biosVersion, "\n")] = '\0';
  }
  pclose(pipe);
  /* A run that printed nothing useful counts as a failure, for instance when the command was not
     found. */
  return out->n > 0;
}

static int run_exported(const char* library, const char* dmidecode) {
  /* Static because it takes more than 32 KiB, much for a stack frame. */
  static Dmidecode decoded;
  u8 major = 0, minor = 0, probe[4];
  SMBIOSStructCtx contexts[MAX_DECODED];
  u32 count = MAX_DECODED, i;
  astring bios[BIOS_VERSION_BUFFER_SIZE];
  SMBIOSSourceTrial trials[8];
  u32 tried = 8;

  /* Decoded first, since all the later comparisons take their expected values from it. */
  CHECK(run_dmidecode(dmidecode, &decoded), "dmidecode decodes the export (%u structures, SMBIOS %u.%u)",
        (unsigned)decoded.n, decoded.major, decoded.minor);
  CHECK(access("/dev/mem", F_OK) != 0, "no /dev/mem on this machine");
  open_library(library);
  CHECK(*SYM(modAttachStateG) == FERX_STATE_ATTACHED && *SYM(modDeviceStateG) == 0,
        "attached, device not yet opened");
  CHECK(SYM(KTRBASSMBIOSVersion)(&major, &minor) == TRUE && *SYM(modDeviceStateG) == 2,
        "the first hardware call attaches the device");
  CHECK(major == decoded.major && minor == decoded.minor, "SMBIOS version %u.%u, as dmidecode says", major, minor);
  /* The trials are listed in the order in which the sources were tried, with tried going in as
     room for 8 and coming out as the number used. */
  CHECK(SYM(SMBIOSGetTableSource)(trials, &tried) == SMBIOS_SOURCE_KERNEL_DMI_EXPORT,
        "the table came from the kernel's DMI export");
  /* At least two trials: the BIOS window, which failed, and the export that gave the table. */
  CHECK(tried >= 2 && trials[0].source == SMBIOS_SOURCE_BIOS_WINDOW && trials[0].outcome == SMBIOS_TRIAL_UNREADABLE &&
            trials[0].osError == ENOENT,
        "the BIOS window was tried first and /dev/mem was missing (errno %d)", (int)trials[0].osError);
  CHECK(SYM(KTRBASPhysicalMemoryRead)(0xF0000, probe, sizeof probe) == FALSE, "physical memory cannot be read");

  CHECK(SYM(SMBIOSGetTableInfo)() == 0, "table information");
  CHECK(SYM(SMBIOSEnumCtx)(contexts, &count, 0, 0) == 0 && count == decoded.n && (decoded.count == 0 || count == decoded.count),
        "enumeration: %u structures, dmidecode %u (%u counted)", count, (unsigned)decoded.n, decoded.count);
  for (i = 0; i < count && i < decoded.n; ++i) {
    u8 structure[MAX_STRUCT];
    /* Set anew for each structure, because the call replaces the room with the length found. */
    u16 size = sizeof structure;
    s32 status = SYM(SMBIOSFindStructByCtx)(&contexts[i], &size, structure);
    /* The sizes are compared before the bytes, so memcmp stays inside what both sides filled in. */
    CHECK(status == 0 && size == decoded.structs[i].size && memcmp(structure, decoded.structs[i].bytes, size) == 0,
          "structure %u (type %u, %u bytes) matches dmidecode's (%u bytes), status %d", i, structure[0], size,
          (unsigned)decoded.structs[i].size, (int)status);
  }
  memset(bios, 0, sizeof bios);
  CHECK(SYM(KTRBASBIOSVersion)(bios) == TRUE && strcmp(bios, decoded.biosVersion) == 0,
        "BIOS version \"%s\", dmidecode \"%s\"", bios, decoded.biosVersion);
  CHECK(dlclose(g_library) == 0 && dlopen(library, RTLD_NOW | RTLD_NOLOAD) == NULL, "dlclose unloaded the library");
  return g_failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  /* Line by line even into a pipe or file, so the checks already made are on record if a library
     call crashes. */
  setvbuf(stdout, NULL, _IOLBF, 0);
  if (argc == 6 && strcmp(argv[1], "registered") == 0) return run_registered(argv[2], argv[3], argv[4], argv[5]);
  if (argc == 4 && strcmp(argv[1], "unregistered") == 0) return run_unregistered(argv[2], argv[3]);
  if (argc == 4 && strcmp(argv[1], "exported") == 0) return run_exported(argv[2], argv[3]);
  fprintf(stderr, "usage: %s registered LIBRARY WORKDIR INSTALLDIR PORTFILE\n"
                  "       %s unregistered LIBRARY PORTFILE\n"
                  "       %s exported LIBRARY DMIDECODE\n", argv[0], argv[0], argv[0]);
  /* Apart from the 1 of failed checks, so the driver script can tell a wrong command line from a
     failing library. */
  return 2;
}
