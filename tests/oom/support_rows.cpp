// Sweep rows of the support layer: a failed create leaves no handle, no
// System V object and no lock record behind; a failed lookup gives its
// out-of-memory status and the caller's buffer untouched.
#include <ktrbas/support/attach.h>
#include <ktrbas/support/filelock.h>
#include <ktrbas/support/installpath.h>
#include <ktrbas/support/key_registry.h>
#include <ktrbas/support/library.h>
#include <ktrbas/support/library_factory.h>
#include <ktrbas/support/memory.h>
#include <ktrbas/support/network.h>
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sharedmem.h>
#include <ktrbas/support/sync.h>
#include <ktrbas/support/sysservices.h>
#include <ktrbas/support/thread.h>
#include <ktrbas/support/utilities.h>
#include <netdb.h>
#include <sys/stat.h>

#include <cstring>

#include "oom/sweep_row.h"
#include "sim/sim_host.h"
#include "testkit/ipc_env.h"
#include "testkit/temp_dir.h"

namespace ktr::oom {
namespace {

// A handle a create returned, destroyed by the row's undo.
struct Handle {
  // Null means there is nothing to destroy, either because no create has run yet or because it
  // failed.
  void* handle = nullptr;
};

// The file-lock table keeps a record per name; emptied, the next create of
// the name makes its record again.
void empty_lock_table() {
  // The detach must come first, so that the attach starts from an empty table. In create_row this
  // runs after the handle is destroyed, so no live lock is cut off from its record.
  OSFileLockSuptDetach();
  OSFileLockSuptAttach();
}

// Gives the row's handle holder and makes it on first use, so both the call and the undo can use
// it in any order. Rows that keep another type in bed.keep must not call it, as the cast trusts
// the stored type.
Handle& held(Bed& bed) {
  if (!bed.keep) bed.keep = std::make_shared<Handle>();
  return *static_cast<Handle*>(bed.keep.get());
}

// A create row: the handle, or NULL on failure; undo destroys it.
Row create_row(const char* name, Setting setting, std::function<void*()> create, void (*destroy)(void*),
               std::function<std::string(Bed&)> state = {}, void (*reset)() = nullptr) {
  // There is no prepare: a create row starts from the clean state that the last undo left. The
  // callbacks are captured by copy because they outlive this function.
  return Row{name, setting, {},
             [create](Bed& bed) {
               // The handle is stored before it is turned into text, so undo can find it after the
               // call has returned. The text is only "ptr" or "NULL", because addresses differ
               // from run to run.
               held(bed).handle = create();
               return pointer(held(bed).handle);
             },
             "ptr", {"NULL"}, std::move(state),
             [destroy, reset](Bed& bed) {
               // A failed create left null, and the destroy functions are spared it.
               if (held(bed).handle != nullptr) destroy(held(bed).handle);
               // Cleared so that a second undo can't destroy the same handle again.
               held(bed).handle = nullptr;
               // Comes last, after the destroy; only the lock rows pass a reset.
               if (reset) reset();
             }};
}

// Whether the registry has handed out a key for the object, and whether a
// System V object with it exists.
std::string sysv_state(const char* prefix, const char* name, bool segment) {
  // The key is worked out from the prefix and the name, without opening or creating the object.
  // The prefix must be the one its kind uses, such as ktsupshm for shared memory, or the check
  // looks at a different key.
  s32 key = testkit::IpcEnv::key_of(prefix, name);
  // System V keeps segments and semaphores in separate tables, so the same key has to be looked up
  // in the right one. The result is "1" or "0"; a key without an object counts as "0".
  bool exists = segment ? testkit::ipc_segment_key_exists(key) : testkit::ipc_semaphore_key_exists(key);
  return std::to_string(exists);
}

// The install-path cache emptied, as a changed registration file leaves it:
// the next lookup misses and builds the cache again. Undo builds it when a
// failed run left it empty.
void cold_cache(Bed&) { InstallPathCacheDestroy(); }
void warm_cache(Bed&) {
  // Only an empty cache is built: after a successful run the lookup has filled it already, and a
  // second create would run over the live list.
  if (pGInstallPathList == nullptr) InstallPathCacheCreate();
}
// Tells only whether the list exists, not what is in it. The rows that start from cold_cache use
// it as their state.
std::string cache_state(Bed&) { return pGInstallPathList == nullptr ? "cold" : "built"; }

// Runs a call that fills a buffer and returns status and text in one string. The starting word
// tells two failures apart: "272 untouched" means the buffer was left alone, "272 " that it was
// emptied. The call must leave a terminated string, since the buffer is read back on failure too.
std::string buffer_call(std::function<s32(astring*, u32*)> call) {
  char buffer[512] = "untouched";
  u32 size = sizeof buffer;
  s32 s = call(buffer, &size);
  std::string text = buffer;
  // On success just the part after the last slash is kept, so the expected text doesn't depend on
  // where the test tree lies: a path ending in /instrumentation gives "0 instrumentation". Failure
  // text is kept whole, to show any change.
  if (s == 0 && text.rfind('/') != std::string::npos) text = text.substr(text.rfind('/') + 1);
  return status(s) + " " + text;
}

// Takes over the returned path and frees it, so the caller must not use the pointer afterwards.
std::string tail_of(char* path) {
  if (path == nullptr) return "NULL";
  std::string text = path;
  SMFreeMem(path);
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is kept.
  return "text:" + text.substr(text.rfind('/') + 1);
}

void localized_file(Bed& bed) {
  // Parents come before children because mkdir makes one level at a time. On later runs the
  // folders exist already and the failed calls are ignored. The path d/en/US/s matches the locale
  // en_US that the rows ask for, split at its underscore.
  for (const char* dir : {"d", "d/en", "d/en/US", "d/en/US/s"}) ::mkdir(bed.file(dir).c_str(), 0755);
  testkit::write_file(bed.file("d/en/US/s/f.txt"), "x");
}

// Two lines in the form Linux gives in /proc/net/if_inet6: the link-local address fe80::1 on eth0
// and the loopback ::1 on lo. With a fixed text the IPv6 rows don't depend on the addresses of the
// real host.
const char kIfInet6[] =
    "fe800000000000000000000000000001 02 40 20 80     eth0\n"
    "00000000000000000000000000000001 01 80 10 80       lo\n";

// The machine's IPv6 addresses, and the IP support attached.
void ipv6_file(Bed& bed) {
  // The text goes into the machine's files before the attach, so whatever reads the address list
  // from then on finds it.
  bed.machine()->files().add_text("/proc/net/if_inet6", kIfInet6);
  IPSuptAttach();
}

// Attaching in prepare keeps the attach's own allocations out of the lookup being tested.
void ip_support(Bed&) { IPSuptAttach(); }

// The argument must point to an int; the OSCriticalSectionExecute row reads it back to learn
// whether the function ran.
void count_call(void* counter) { ++*static_cast<int*>(counter); }

// An open of an object made before the run: a handle, or NULL; the object
// itself stays.
Row open_row(const char* name, std::function<void*()> create, void (*destroy)(void*), std::function<void*()> open) {
  // Two handles are kept because both need destroying: the one made in prepare and the one the
  // tested call opened.
  struct Objects {
    void* made = nullptr;
    void* opened = nullptr;
  };
  return Row{name, Setting::Support,
             [create](Bed& bed) {
               if (!bed.keep) bed.keep = std::make_shared<Objects>();
               // The object is made again for each run, since undo destroys it. Its creation stays
               // out of the tested call, so a failure there belongs to the open alone.
               static_cast<Objects*>(bed.keep.get())->made = create();
             },
             [open](Bed& bed) {
               auto* o = static_cast<Objects*>(bed.keep.get());
               // Stored even when null, so undo knows whether the open succeeded.
               o->opened = open();
               return pointer(o->opened);
             },
             "ptr", {"NULL"}, {},
             [destroy](Bed& bed) {
               auto* o = static_cast<Objects*>(bed.keep.get());
               // The opened handle goes first, while the object it refers to is still held by its
               // maker. Both go through the same destroy function, and the holder is then reset so
               // that no old pointer reaches the next run.
               if (o->opened != nullptr) destroy(o->opened);
               if (o->made != nullptr) destroy(o->made);
               *o = Objects{};
             }};
}

// Returns at once, so the stop in undo has no long-running thread to wait for.
void* quick_thread(void* argument) { return argument; }

// Stands in as the destroy function for OSFileLockInfoGet, where the row gives nothing back for
// the pointer; emptying the lock table is its whole cleanup.
void noop(void*) {}

// Takes getters that receive the room in the list and the result count as separate arguments. On
// success it says "listed" and not the count, which depends on the host; on failure the count is
// shown, so "272 0" also checks that nothing was reported as found.
std::string addr_list(s32 (*get)(InetAddrStr*, u32, u32*)) {
  InetAddrStr list[128];
  u32 count = 0;
  s32 s = get(list, 128, &count);
  return status(s) + " " + (s == 0 ? "listed" : std::to_string(count));
}

// Here one variable carries both directions: count goes in as the room for 16 entries. Only the
// status is shown on failure, so these rows say nothing about the count in that case.
std::string ip_list(s32 (*get)(const astring*, u32*, IPAddrStr*)) {
  IPAddrStr list[16];
  u32 count = 16;
  s32 s = get("localhost", &count, list);
  return status(s) + (s == 0 ? std::string(" listed") : "");
}

}  // namespace

std::vector<Row> support_rows() {
  return {
      // ---- attach -------------------------------------------------------
      {"GetZURegPath", Setting::Support, {}, [](Bed&) { return status(GetZURegPath()); }, "0", {"-1"}},
      {"KTSUPTAttach", Setting::Support, [](Bed&) { KTSUPTDetach(); }, [](Bed&) { return status(KTSUPTAttach()); },
       // Without memory for a fresh copy of the registration path the one
       // already known stays in use (the path read keeps it on failure).
       "1", {"0", "1"}, {}, [](Bed&) {
         // Back to the one attach the setting holds.
         while (g_KTSUPTUseCount > 0) KTSUPTDetach();
         KTSUPTAttach();
       }},
      {"KTSUPTDetach", Setting::Support, [](Bed&) { KTSUPTAttach(); }, [](Bed&) { return status(KTSUPTDetach()); },
       // The detach frees; it is counted as allocating only through the attach it shares code with.
       "1", {}, {}, [](Bed&) {
         while (g_KTSUPTUseCount > 0) KTSUPTDetach();
         KTSUPTAttach();
       }, kNoAllocation},
      {"OSSuptAttach", Setting::Support, [](Bed&) { OSSuptDetach(); }, [](Bed&) { return status(OSSuptAttach()); },
       "1", {"0", "1"}, {}, [](Bed&) {
         OSSuptDetach();
         OSSuptAttach();
       }},
      // ---- file locks ---------------------------------------------------
      create_row("SUPTMiscFileLockCreate", Setting::Support, [] { return SUPTMiscFileLockCreate("oom-lock-a"); },
                 SUPTMiscFileLockDestroy, {}, empty_lock_table),
      create_row("OSFileLockCreate", Setting::Support, [] { return OSFileLockCreate("oom-lock-b"); }, OSFileLockDestroy, {}, empty_lock_table),
      create_row("OSFileLockInfoCreate", Setting::Support, [] { return OSFileLockInfoCreate("oom-lock-c"); },
                 OSFileLockInfoDestroy, {}, empty_lock_table),
      create_row("OSFileLockInfoGet", Setting::Support, [] { return OSFileLockInfoGet("oom-lock-d"); }, noop, {},
                 empty_lock_table),
      {"OSFileLockSuptAttach", Setting::Support, [](Bed&) { OSFileLockSuptDetach(); },
       [](Bed&) { return status(OSFileLockSuptAttach()); }, "0", {"272", "-1"}, {},
       [](Bed&) {
         OSFileLockSuptDetach();
         OSFileLockSuptAttach();
       }},
      // ---- install paths ------------------------------------------------
      {"SUPTMiscIPCGetConfigUTF8Value", Setting::Support,
       [](Bed& bed) { testkit::write_file(bed.file("cfg"), "name=value\n"); },
       [](Bed& bed) { return text_of(SUPTMiscIPCGetConfigUTF8Value(bed.file("cfg").c_str(), "name", "dflt")); },
       "text:dflt", {"NULL", "text:dflt"}},
      {"OSInitInstallPathByKeyName", Setting::Support, {},
       [](Bed&) { return buffer_call([](astring* b, u32* s) { return OSInitInstallPathByKeyName("Instrumentation.installpath", b, s); }); },
       "0 instrumentation", {"272 untouched", "-1 untouched"}},
      {"OSInitProductInstallPath", Setting::Support, {},
       [](Bed&) { return buffer_call([](astring* b, u32* s) { return OSInitProductInstallPath(35, 2, b, s); }); },
       "0 instrumentation", {"272 untouched", "-1 untouched"}},
      {"SUPTMiscProductIDToSID", Setting::Support, {}, [](Bed&) { return text_of(SUPTMiscProductIDToSID(35)); },
       "text:Instrumentation", {"NULL"}},
      {"SMProductIDToSID", Setting::Support, {}, [](Bed&) { return text_of(SMProductIDToSID(35)); },
       "text:Instrumentation", {"NULL"}},
      {"InstallPathCacheAttach", Setting::Support, [](Bed&) { InstallPathCacheDetach(); },
       [](Bed&) { return status(InstallPathCacheAttach()); }, "1", {"0"}, {},
       [](Bed&) {
         InstallPathCacheDetach();
         InstallPathCacheAttach();
       }},
      {"InstallPathCacheCreate", Setting::Support, [](Bed&) { InstallPathCacheDestroy(); },
       [](Bed&) { return status(InstallPathCacheCreate()); }, "1", {"0"}, {},
       [](Bed&) {
         InstallPathCacheDestroy();
         InstallPathCacheCreate();
       }},
      // A product missing from the cache makes the lookup rebuild it.
      {"SUPTMiscGetPathByProductIDandType", Setting::Support, {},
       [](Bed&) { return buffer_call([](astring* b, u32* s) { return SUPTMiscGetPathByProductIDandType(44, 2, b, s); }); },
       "256 ", {"256 ", "272 ", "-1 ", "272 untouched", "-1 untouched"}},
      {"SMGetPathByProductIDandType", Setting::Support, {},
       [](Bed&) { return buffer_call([](astring* b, u32* s) { return SMGetPathByProductIDandType(44, 2, b, s); }); },
       "256 ", {"256 ", "272 ", "-1 ", "272 untouched", "-1 untouched"}},
      {"SMGetInstallPathByProductID", Setting::Support, {},
       [](Bed&) { return buffer_call([](astring* b, u32* s) { return SMGetInstallPathByProductID(44, b, s); }); },
       "256 ", {"256 ", "272 ", "-1 ", "272 untouched", "-1 untouched"}},
      {"SMGetInstallPath", Setting::Support, cold_cache,
       [](Bed&) { return buffer_call([](astring* b, u32* s) { return SMGetInstallPath(b, s); }); },
       "0 instrumentation", {"256 "}, cache_state, warm_cache},
      {"SUPTMiscZuInstallPath", Setting::Support, cold_cache, [](Bed&) {
         char buffer[256] = "untouched";
         s32 s = SUPTMiscZuInstallPath(buffer, sizeof buffer);
         return status(s) + " " + std::string(buffer).substr(std::string(buffer).rfind('/') + 1);
       }, "0 real", {"-1 "}, cache_state, warm_cache},
      {"SMZuInstallPath", Setting::Support, cold_cache, [](Bed&) {
         char buffer[256] = "untouched";
         s32 s = SMZuInstallPath(buffer, sizeof buffer);
         return status(s) + " " + std::string(buffer).substr(std::string(buffer).rfind('/') + 1);
       }, "0 real", {"-1 "}, cache_state, warm_cache},
      {"MakePathFileNameByPIDAndType", Setting::Support, {},
       [](Bed&) { return tail_of(MakePathFileNameByPIDAndType(35, 2, "sub", "f.txt")); }, "text:f.txt", {"NULL"}},
      {"SMMakePathFileNameByPIDAndType", Setting::Support, {},
       [](Bed&) { return tail_of(SMMakePathFileNameByPIDAndType(35, 2, "sub", "f.txt")); }, "text:f.txt", {"NULL"}},
      {"SMMakePathFileNameByPID", Setting::Support, {},
       [](Bed&) { return tail_of(SMMakePathFileNameByPID(35, "sub", "f.txt")); }, "text:f.txt", {"NULL"}},
      {"SUPTMiscExpandZuInstallPathString", Setting::Support, cold_cache,
       [](Bed&) { return buffer_call([](astring* b, u32* s) { return SUPTMiscExpandZuInstallPathString("@ZuInstallPath@/x", b, s); }); },
       "0 x", {"256 untouched"}, cache_state, warm_cache},
      {"SMExpandZuInstallPathString", Setting::Support, cold_cache,
       [](Bed&) { return buffer_call([](astring* b, u32* s) { return SMExpandZuInstallPathString("@ZuInstallPath@/x", b, s); }); },
       "0 x", {"256 untouched"}, cache_state, warm_cache},
      {"GetLocalizedPathFileName", Setting::Support, [](Bed& bed) { localized_file(bed); },
       [](Bed& bed) { return tail_of(GetLocalizedPathFileName(bed.file("").c_str(), "d", "en_US", "s", "f.txt")); },
       "text:f.txt", {"NULL"}},
      {"SMGetLocalizedPathFileName", Setting::Support, [](Bed& bed) { localized_file(bed); },
       [](Bed& bed) { return tail_of(SMGetLocalizedPathFileName(bed.file("").c_str(), "d", "en_US", "s", "f.txt")); },
       "text:f.txt", {"NULL"}},
      // ---- key registry, libraries ----------------------------------------
      // A name with a key keeps it: a failed read never hands out a second one.
      {"GetUniqueKeyFromStr", Setting::Support, [](Bed& bed) {
         if (!bed.keep) bed.keep = std::make_shared<u32>(GetUniqueKeyFromStr("oom-key"));
       }, [](Bed& bed) {
         u32 key = GetUniqueKeyFromStr("oom-key");
         return std::string(key == 0 ? "0" : key == *static_cast<u32*>(bed.keep.get()) ? "same" : "another");
       }, "same", {"0"}},
      {"DLFactoryAttach", Setting::Support, [](Bed&) { DLFactoryDetach(); },
       [](Bed&) { return status(DLFactoryAttach()); }, "1", {"0"}, {},
       [](Bed&) {
         DLFactoryDetach();
         DLFactoryAttach();
       }},
      create_row("OSLibLoad", Setting::Support, [] { return OSLibLoad("libm.so.6"); },
                 [](void* h) { OSLibUnLoad(h); }),
      create_row("SMLibLoad", Setting::Support, [] { return SMLibLoad("libm.so.6"); },
                 [](void* h) { SMLibUnLoad(h); }),
      {"DLFLibLinkToExportFN", Setting::Support, {}, [](Bed&) {
         return pointer(DLFLibLinkToExportFN("oom", "libm.so.6", "cos"));
       }, "ptr", {"NULL"}, {}, [](Bed&) { GDLFactoryDestroy(); }},
      {"GDLFLibraryLoad", Setting::Support, {}, [](Bed&) { return pointer(GDLFLibraryLoad("oom", "libm.so.6")); },
       "ptr", {"NULL"}, {}, [](Bed&) { GDLFactoryDestroy(); }},
      {"GDLFLibraryAddUser", Setting::Support, [](Bed& bed) { held(bed).handle = GDLFLibraryLoad("first", "libm.so.6"); },
       [](Bed& bed) { return status(GDLFLibraryAddUser(static_cast<DLFLibraryEntry*>(held(bed).handle), "second")); },
       "0", {"272"}, {}, [](Bed&) { GDLFactoryDestroy(); }},
      {"GDLFSymbolLoad", Setting::Support, [](Bed& bed) { held(bed).handle = GDLFLibraryLoad("first", "libm.so.6"); },
       [](Bed& bed) { return pointer(GDLFSymbolLoad(static_cast<DLFLibraryEntry*>(held(bed).handle), "sin")); },
       "ptr", {"NULL"}, {}, [](Bed&) { GDLFactoryDestroy(); }},
      // ---- network ----------------------------------------------------------
      {"GetDNSSuffixName", Setting::Support,  ip_support,
       [](Bed&) { return buffer_call([](astring* b, u32* s) { return GetDNSSuffixName(b, s); }).substr(0, 2); },
       "-1", {"27", "-1"}},
      {"GetInetAddrStrList", Setting::Support,  ip_support, [](Bed&) {
         InetAddrStr list[128];
         u32 count = 128;
         s32 s = GetInetAddrStrList(INET_ADDR_FAMILY_IPV4, &count, list);
         return status(s);
       }, "0", {"272", "-1"}},
      {"GetInetAddrStrListIPv4", Setting::Support,  ip_support, [](Bed&) { return addr_list(GetInetAddrStrListIPv4); },
       "0 listed", {"272 0", "-1 0"}},
      {"GetInetAddrStrListIPv6", Setting::Support, ipv6_file, [](Bed&) { return addr_list(GetInetAddrStrListIPv6); },
       "0 listed", {"272 0", "-1 0"}},
      {"GetIPAddrStrList", Setting::Support,  ip_support, [](Bed&) { return ip_list(GetIPAddrStrList); }, "0 listed",
       {"272", "-1"}},
      {"StdGetIPAddrStrList", Setting::Support,  ip_support, [](Bed&) { return ip_list(StdGetIPAddrStrList); }, "0 listed",
       {"272", "-1"}},
      {"OSGetIPAddrStrList", Setting::Support,  ip_support, [](Bed&) { return ip_list(OSGetIPAddrStrList); }, "0 listed",
       {"272", "-1"}},
      {"OSGetAddrInfoListIPv6", Setting::Support, ipv6_file, [](Bed&) {
         struct addrinfo* head = reinterpret_cast<struct addrinfo*>(1);
         s32 s = OSGetAddrInfoListIPv6(&head);
         std::string out = status(s) + " " + pointer(head);
         if (s == 0) OSFreeAddrInfoList(head);
         return out;
       }, "0 ptr", {"272 NULL"}},
      {"OSAllocAddrInfoIPv6", Setting::Support,  ip_support, [](Bed&) {
         const u8 bytes[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
         struct addrinfo* info = OSAllocAddrInfoIPv6(bytes);
         std::string out = pointer(info);
         OSFreeAddrInfoList(info);
         return out;
       }, "ptr", {"NULL"}},
      // ---- semaphores, events, shared memory --------------------------------
      create_row("OSSemaphoreCreate", Setting::Support, [] { return OSSemaphoreCreate("oom-sem-a", 1, 0); },
                 OSSemaphoreDestroy, [](Bed&) { return sysv_state("ktsupsmp", "oom-sem-a", false); }),
      create_row("SMSemaphoreCreate", Setting::Support, [] { return SMSemaphoreCreate("oom-sem-b", 1); },
                 SMSemaphoreDestroy, [](Bed&) { return sysv_state("ktsupsmp", "oom-sem-b", false); }),
      create_row("SMSemaphoreCreate_s", Setting::Support, [] { return SMSemaphoreCreate_s("oom-sem-c", 1, 0); },
                 SMSemaphoreDestroy, [](Bed&) { return sysv_state("ktsupsmp", "oom-sem-c", false); }),
      create_row("OSEventCreate", Setting::Support, [] { return OSEventCreate("oom-evt-a", TRUE, FALSE, 0); },
                 OSEventDestroy, [](Bed&) { return sysv_state("ktsupevt", "oom-evt-a", false); }),
      create_row("SMEventCreate", Setting::Support, [] { return SMEventCreate("oom-evt-b", TRUE, FALSE); },
                 SMEventDestroy, [](Bed&) { return sysv_state("ktsupevt", "oom-evt-b", false); }),
      create_row("SMEventCreate_s", Setting::Support, [] { return SMEventCreate_s("oom-evt-c", TRUE, FALSE, 0); },
                 SMEventDestroy, [](Bed&) { return sysv_state("ktsupevt", "oom-evt-c", false); }),
      create_row("OSSharedMemCreate", Setting::Support, [] { return OSSharedMemCreate("oom-shm-a", 4096, 0); },
                 OSSharedMemFree, [](Bed&) { return sysv_state("ktsupshm", "oom-shm-a", true); }),
      create_row("SMSharedMemCreate", Setting::Support, [] { return SMSharedMemCreate("oom-shm-b", 4096); },
                 SMSharedMemFree, [](Bed&) { return sysv_state("ktsupshm", "oom-shm-b", true); }),
      create_row("SMSharedMemCreate_s", Setting::Support, [] { return SMSharedMemCreate_s("oom-shm-c", 4096, 0); },
                 SMSharedMemFree, [](Bed&) { return sysv_state("ktsupshm", "oom-shm-c", true); }),
      create_row("OSRWLCreate", Setting::Support, [] { return OSRWLCreate("oom-rwl", 64); }, OSRWLDestroy),
      create_row("OSSyncInfoAlloc", Setting::Support, [] { return OSSyncInfoAlloc("oom-info", 64, 1); }, SMFreeMem),
      create_row("OSMutexCreate", Setting::Support, [] { return OSMutexCreate("oom-mutex-a", 0); }, OSMutexDestroy),
      create_row("SMMutexCreate", Setting::Support, [] { return SMMutexCreate("oom-mutex-b"); }, SMMutexDestroy),
      create_row("SMMutexCreate_s", Setting::Support, [] { return SMMutexCreate_s("oom-mutex-c", 0); }, SMMutexDestroy),
      create_row("CreateLocalMutex", Setting::Support, [] { return CreateLocalMutex(); }, DestroyLocalMutex),
      create_row("OSInitCriticalSection", Setting::Support, [] { return OSInitCriticalSection(); },
                 OSDeleteCriticalSection),
      create_row("OSThreadStart", Setting::Support, [] { return OSThreadStart(quick_thread, nullptr); },
                 [](void* h) { OSThreadStop(h); }),
      create_row("SMThreadStart", Setting::Support, [] { return SMThreadStart(quick_thread, nullptr); },
                 [](void* h) { SMThreadStop(h); }),
      create_row("FilePropAlloc", Setting::Support, [] { return FilePropAlloc("/"); },
                 [](void* h) { FilePropFree(static_cast<FileProp*>(h)); }),
      create_row("SMFilePropAlloc", Setting::Support, [] { return SMFilePropAlloc("/"); },
                 [](void* h) { SMFilePropFree(static_cast<FileProp*>(h)); }),
      // ---- opens: the object made first, outside the sweep -------------------
      open_row("OSSemaphoreOpen", [] { return OSSemaphoreCreate("oom-open-sem", 1, 0); }, OSSemaphoreDestroy,
               [] { return OSSemaphoreOpen("oom-open-sem"); }),
      open_row("SMSemaphoreOpen", [] { return SMSemaphoreCreate("oom-open-sem2", 1); }, SMSemaphoreDestroy,
               [] { return SMSemaphoreOpen("oom-open-sem2"); }),
      open_row("OSEventOpen", [] { return OSEventCreate("oom-open-evt", TRUE, FALSE, 0); }, OSEventDestroy,
               [] { return OSEventOpen("oom-open-evt"); }),
      open_row("SMEventOpen", [] { return SMEventCreate("oom-open-evt2", TRUE, FALSE); }, SMEventDestroy,
               [] { return SMEventOpen("oom-open-evt2"); }),
      open_row("OSSharedMemOpen", [] { return OSSharedMemCreate("oom-open-shm", 4096, 0); }, OSSharedMemFree,
               [] { return OSSharedMemOpen("oom-open-shm"); }),
      open_row("SMSharedMemOpen", [] { return SMSharedMemCreate("oom-open-shm2", 4096); }, SMSharedMemFree,
               [] { return SMSharedMemOpen("oom-open-shm2"); }),
      open_row("OSMutexOpen", [] { return OSMutexCreate("oom-open-mtx", 0); }, OSMutexDestroy,
               [] { return OSMutexOpen("oom-open-mtx"); }),
      open_row("SMMutexOpen", [] { return SMMutexCreate("oom-open-mtx2"); }, SMMutexDestroy,
               [] { return SMMutexOpen("oom-open-mtx2"); }),
      // ---- attaches of the layer's pieces -------------------------------------
      {"OSSyncInfoAttach", Setting::Support, [](Bed&) { OSSyncInfoDetach(); },
       [](Bed&) { return status(OSSyncInfoAttach()); }, "1", {"0"}, {},
       [](Bed&) {
         OSSyncInfoDetach();
         OSSyncInfoAttach();
       }},
      {"SUPTIPCAttach", Setting::Support, [](Bed&) { SUPTIPCDetach(); }, [](Bed&) { return status(SUPTIPCAttach()); },
       "1", {"0"}, {},
       [](Bed&) {
         SUPTIPCDetach();
         SUPTIPCAttach();
       }},
      {"OSCriticalSectionAttach", Setting::Support, [](Bed&) { OSCriticalSectionDetach(); },
       [](Bed&) { return status(OSCriticalSectionAttach()); }, "1", {"0"}, {},
       [](Bed&) {
         OSCriticalSectionDetach();
         OSCriticalSectionAttach();
       }},
      // A function's first run makes its critical section; without memory it is not run.
      {"OSCriticalSectionExecute", Setting::Support, [](Bed& bed) {
         if (!bed.keep) bed.keep = std::make_shared<int>(0);
         *static_cast<int*>(bed.keep.get()) = 0;
       }, [](Bed& bed) {
         OSCriticalSectionExecute(count_call, bed.keep.get(), 0xFFFFFFFFu);
         return std::to_string(*static_cast<int*>(bed.keep.get()));
       }, "1", {"0"}, {}, [](Bed&) {
         OSCriticalSectionDetach();
         OSCriticalSectionAttach();
       }},
      // ---- system services ----------------------------------------------------
      // The switch is read once per process; later calls use what was read.
      {"OSLogEnabled", Setting::Support, {}, [](Bed&) { return status(OSLogEnabled()); }, "0", {}, {}, {},
       kNoAllocation},
      {"OSAppendToSysLog", Setting::Support, {}, [](Bed&) {
         return status(OSAppendToSysLog(4, 1, 9, "oom-sweep", "a message from the allocation sweep"));
       }, "0", {"272", "-1"}},
      {"SMAppendToOSSysLog", Setting::Support, {}, [](Bed&) {
         return status(SMAppendToOSSysLog(4, 1, 9, "oom-sweep", "a message from the allocation sweep", nullptr, 0));
       }, "0", {"272", "-1"}},
      // ---- utilities ------------------------------------------------------------
      {"UTF8ConvertXSVToYSV", Setting::None, {}, [](Bed&) {
         u32 count = 9, size = 9;
         std::string out = text_of(UTF8ConvertXSVToYSV(" a , b ,,c", ',', ';', &count, &size));
         return out + " " + std::to_string(count) + " " + std::to_string(size);
       }, "text:a;b;c; 3 7", {"NULL 0 0", "NULL 9 9"}},
      {"SMUTF8ConvertXSVToYSV", Setting::None, {}, [](Bed&) {
         u32 count = 9, size = 9;
         std::string out = text_of(SMUTF8ConvertXSVToYSV(" a , b ,,c", ',', ';', &count, &size));
         return out + " " + std::to_string(count) + " " + std::to_string(size);
       }, "text:a;b;c; 3 7", {"NULL 0 0", "NULL 9 9"}},
      {"UTF8ConvertNSVToYSV", Setting::None, {}, [](Bed&) {
         u32 count = 9, size = 9;
         std::string out = text_of(UTF8ConvertNSVToYSV("a\0b\0", ',', &count, &size));
         return out + " " + std::to_string(count) + " " + std::to_string(size);
       }, "text:a,b 1 4", {"NULL 0 0", "NULL 9 9"}},
      {"SuptMISCReadPCIDevFile", Setting::Support, [](Bed& bed) {
         testkit::write_file(bed.file("pci.ids"), "V\tf1a7\tTamsin\nD\t4c29\tEthernet\n");
       }, [](Bed& bed) {
         char vendor[64] = "", device[64] = "";
         u32 vendorSize = sizeof vendor, deviceSize = sizeof device;
         s32 s = SuptMISCReadPCIDevFile(0xF1A7, 0x4C29, 0, 0, bed.file("pci.ids").c_str(), vendor, &vendorSize, device,
                                        &deviceSize);
         return status(s) + " " + vendor + "/" + device;
       }, "0 Tamsin/Ethernet", {"272 /"}},
  };
}

}  // namespace ktr::oom
