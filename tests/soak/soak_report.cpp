/*
 * Judges a finished run and prints its report. The workers' journals are read into the ledger
 * first, because the log and INI checks compare what lies on disk with the writes the ledger holds
 * as acknowledged or cut by kills. The IPC directory with its System V objects and the memory
 * samples follow. Each group gathers its problems in a list of its own and the checks go on after
 * a failure, so one run shows all that went wrong. print_problems prints each list and clears the
 * one passed flag that becomes the result.
 */
#include "soak/soak_report.h"

#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/eventlog/xmllog.h>
#include <ktrbas/ini/reader.h>
#include <ktrbas/support/memory.h>
#include <ktrbas/support/sync.h>

#include <cstdio>
#include <string>
#include <vector>

#include "soak/soak_file_checks.h"
#include "soak/soak_memory.h"

namespace soak {

namespace {

// Heap growth of a worker that was never killed, from warm-up to the end.
constexpr uint32_t kHeapGrowthKib = 256;
// Address space growth: a leaked mapping (an attached segment, a thread's
// stack) per operation would pass this within seconds.
constexpr uint32_t kAddressSpaceGrowthKib = 16 * 1024;

// Prints at most 20 problems and then the number held back: 23 problems give 20 lines and "... and
// 3 more". passed is only ever cleared here, so a later group that is ok cannot undo an earlier
// failure.
void print_problems(const char* what, const std::vector<std::string>& problems, bool* passed) {
  std::printf("  %-26s %s\n", what, problems.empty() ? "ok" : "FAILED");
  const size_t shown = problems.size() < 20 ? problems.size() : 20;
  for (size_t i = 0; i < shown; ++i) std::printf("      %s\n", problems[i].c_str());
  if (problems.size() > shown) std::printf("      ... and %zu more\n", problems.size() - shown);
  if (!problems.empty()) *passed = false;
}

// Puts an underscore in place of the last character: "a.xml" becomes "a.xm_".
std::string backup_of(const std::string& log) { return log.substr(0, log.size() - 1) + "_"; }

// Appends one record to each log: a record cut by a kill at the very end is
// mended by the next append, which is what every reader after a crash sees.
void final_appends(const Layout& l, std::vector<std::string>* problems) {
  for (const std::string* path : {&l.xml_full, &l.xml_rotating}) {
    s32 status = AppendToXMLLog(path->c_str(), 4, 2, 7000, "soak-user", "soak", "soak final", nullptr, nullptr, 0,
                                0xFFFFFFF0u);
    // A failed append is noted and the loop goes on, so the other log still gets its record.
    if (status != KTR_SUCCESS) problems->push_back("the final append to " + *path + " returned " + std::to_string(status));
  }
  for (const std::string* path : {&l.text_full, &l.text_rotating}) {
    s32 status = AppendToUNITXTLog(path->c_str(), 4, 2, 7000, "soak", "soak final", nullptr, 0, 0xFFFFFFF0u);
    if (status != KTR_SUCCESS) problems->push_back("the final append to " + *path + " returned " + std::to_string(status));
  }
}

// Joins the record ids of a log's backup and of the log itself into one list, backup first, so
// that records a rotation has moved aside still count when the list is compared with the ledger.
void check_logs(const Layout& l, const Ledger& ledger, std::vector<std::string>* problems, std::string* numbers) {
  struct Target {
    const char* name;
    const std::string* path;
    bool xml;
    // True for the logs that keep all; a rotating log drops old records, so there an acknowledged
    // record may rightly be absent.
    bool complete;
  };
  const Target targets[] = {{"xmlfull", &l.xml_full, true, true},
                            {"xmlrotating", &l.xml_rotating, true, false},
                            {"textfull", &l.text_full, false, true},
                            {"textrotating", &l.text_rotating, false, false}};
  for (const Target& t : targets) {
    std::vector<std::string> records;
    for (const std::string& path : {backup_of(*t.path), *t.path}) {
      auto found = t.xml ? xml_log_descriptions(path, problems) : text_log_descriptions(path, problems);
      auto ids = record_ids(found);
      records.insert(records.end(), ids.begin(), ids.end());
    }
    // "final" is the word final_appends() wrote after the journals were read, so the ledger has no
    // entry for it.
    auto more = check_log_records(ledger, t.name, records, t.complete, {"final", "Log backup created"});
    problems->insert(problems->end(), more.begin(), more.end());
    *numbers += std::string("\n    ") + t.name + ": " + std::to_string(ledger.acked(t.name)) + " acknowledged, " +
                std::to_string(ledger.cut(t.name)) + " cut by kills, " + std::to_string(records.size()) +
                " records kept";
  }
}

// Reads the file in two ways, with ini_file_keys() and key by key with the library's reader, and
// wants both to agree before the values are held against the ledger.
void check_ini(const Layout& l, const Ledger& ledger, std::vector<std::string>* problems) {
  // A read first: it moves a backup left by a killed rewrite back in place.
  char sections[256];
  u32 size = sizeof sections;
  s32 status = ReadINIFileValue_astring(nullptr, nullptr, sections, &size, nullptr, 0, l.ini.c_str(), TRUE);
  if (status != KTR_SUCCESS) problems->push_back("ini: the section list reads " + std::to_string(status));
  auto keys = ini_file_keys(l.ini, problems);
  for (const auto& [key, value] : keys) {
    // The section is derived from the key: "shared" is looked up in Shared, every other key in
    // Own.
    const char* section = key == kSharedKey ? kSharedSection : kOwnSection;
    char read[64] = {};
    // The size is passed by address, so it starts afresh for each key and does not carry over from
    // the read before.
    u32 readSize = sizeof read;
    status = ReadINIFileValue_astring(section, key.c_str(), read, &readSize, nullptr, 0, l.ini.c_str(), TRUE);
    if (status != KTR_SUCCESS || value != read) problems->push_back("ini: the reader disagrees on " + key);
  }
  auto more = check_ini_values(ledger, keys);
  problems->insert(problems->end(), more.begin(), more.end());
  const int temporaries = count_temporary_files(l.root);
  // A cut rewrite may leave one temporary file: with 3 rewrites cut, 3 files pass and a fourth is
  // a problem; with none cut, none may be there.
  if (temporaries > static_cast<int>(ledger.cut("ini"))) {
    problems->push_back("ini: " + std::to_string(temporaries) + " temporary files, more than the rewrites cut");
  }
  std::printf("  ini: %zu writes acknowledged, %zu cut by kills, %d temporary files left by them\n", ledger.acked("ini"),
              ledger.cut("ini"), temporaries);
}

std::vector<std::string> all_lock_files(const Layout& l) {
  std::vector<std::string> files = lock_file_names(l, p_gIPCINIPathFileName, p_gIPCINISemLockName);
  astring* backup = GetBackupPathFileName(p_gIPCINIPathFileName);
  if (backup != nullptr) {
    // Copied before SMFreeMem() gives the block back. Only the part after the last slash is kept,
    // so "/x/y.ini" gives "y.ini"; without a slash, rfind() + 1 wraps to 0 and the whole name
    // stays.
    std::string path = backup;
    files.push_back(path.substr(path.rfind('/') + 1));
    SMFreeMem(backup);
  }
  return files;
}

void check_memory(const Options& o, const Board& board, std::vector<std::string>* problems) {
  // The victims are the last slots, as the Supervisor constructor marks them: with 6 workers and 3
  // victims, slots 0 to 2 are looked at. A change to one place needs the same change in the other.
  for (int s = 0; s < o.procs - o.victims; ++s) {
    const SlotCell& slot = board.slots[s];
    if (slot.sampled.load() != 2) {
      problems->push_back("worker " + std::to_string(s) + " took no memory samples");
      continue;
    }
    // Widened to a signed type before subtracting, so that a heap that shrank from 900 to 800 KiB
    // gives -100 and not a huge unsigned number.
    const long heap = static_cast<long>(slot.heap_end.load()) - static_cast<long>(slot.heap_base.load());
    const long rss = static_cast<long>(slot.rss_end.load()) - static_cast<long>(slot.rss_base.load());
    const long vm = static_cast<long>(slot.vm_end.load()) - static_cast<long>(slot.vm_base.load());
    std::printf("  worker %d memory: heap %u -> %u KiB (%+ld), resident %u -> %u KiB (%+ld), address space %+ld KiB\n",
                s, slot.heap_base.load(), slot.heap_end.load(), heap, slot.rss_base.load(), slot.rss_end.load(), rss,
                vm);
    // Growth of exactly the limit still passes. The resident set is printed above but has no
    // limit.
    if (heap > static_cast<long>(kHeapGrowthKib)) {
      problems->push_back("worker " + std::to_string(s) + ": the heap grew by " + std::to_string(heap) + " KiB");
    }
    // The sanitizer maps its quarantine and shadow as it goes: there only
    // the heap in use counts.
    if (!under_sanitizer() && vm > static_cast<long>(kAddressSpaceGrowthKib)) {
      problems->push_back("worker " + std::to_string(s) + ": the address space grew by " + std::to_string(vm) + " KiB");
    }
  }
}

}  // namespace

// The ledger must be filled before any check that reads it, and final_appends() must run before
// check_logs(). The supervisor has to be done by then, since the counters and samples on the board
// are taken as final.
bool check_and_report(const Options& o, const Layout& l, const Board& board, const RunRecord& run, Ledger* ledger,
                      EndState* end) {
  bool passed = true;
  std::printf("soak: ran %.1f s; %llu worker starts, %llu kills\n", run.seconds,
              static_cast<unsigned long long>(run.starts), static_cast<unsigned long long>(run.kills));
  std::printf("  operations:");
  unsigned long long total = 0;
  // Supervisor::start() does not reset ops when it restarts a slot, so the sums run over all the
  // processes that used the slot.
  for (unsigned k = 0; k < kOpKinds; ++k) {
    unsigned long long n = 0;
    for (const SlotCell& s : board.slots) {
      for (const ThreadCell& t : s.threads) n += t.ops[k].load();
    }
    total += n;
    std::printf(" %s %llu", op_name(k), n);
  }
  std::printf("; total %llu\n", total);

  print_problems("workers and watchdog", run.problems, &passed);

  std::vector<std::string> journals;
  // An unreadable directory fails the run, but the later checks still go ahead with what the
  // ledger holds.
  if (!ledger->read_directory(l.journals)) journals.push_back("the journals cannot be read");
  journals.insert(journals.end(), ledger->failures.begin(), ledger->failures.end());
  auto unfinished = check_unfinished_calls(*ledger);
  journals.insert(journals.end(), unfinished.begin(), unfinished.end());
  print_problems("checks inside the workers", journals, &passed);

  std::vector<std::string> logs;
  std::string numbers;
  final_appends(l, &logs);
  check_logs(l, *ledger, &logs, &numbers);
  std::printf("  logs:%s\n", numbers.c_str());
  print_problems("logs", logs, &passed);

  std::vector<std::string> ini;
  check_ini(l, *ledger, &ini);
  print_problems("ini file", ini, &passed);

  std::vector<std::string> ipc;
  const int temporaries = check_ipc_directory(p_gIPCPathName, all_lock_files(l), p_gIPCINIPathFileName,
                                              static_cast<int>(run.kills), &ipc);
  const auto keyStrings = key_strings(l);
  const auto keys = registry_keys(p_gIPCINIPathFileName, keyStrings, &ipc);
  const SysvCount sysv = count_sysv_objects(keys, end->own_namespace);
  // Every name has one key; a key has at most one semaphore set and one
  // segment: a shared memory name has its guard set besides its segment.
  const int shmNames = 1 + o.procs * o.threads;
  const int maxSets = static_cast<int>(keyStrings.size());
  // With 6 workers of 3 threads shmNames is 1 + 18 = 19: the board segment and one for each thread
  // slot. Restarted workers reuse the names of their slot, so kills do not raise either limit.
  if (sysv.sets > maxSets || sysv.segments > shmNames) ipc.push_back("more System V objects than names");
  if (sysv.unnamed_sets + sysv.unnamed_segments + sysv.foreign > 0) {
    ipc.push_back(std::to_string(sysv.unnamed_sets + sysv.unnamed_segments + sysv.foreign) +
                  " System V objects without a key of the registry");
  }
  // A thread killed inside a pool call may or may not have cost a unit, so with 2 such threads
  // every value from kPoolUnits - 2 to kPoolUnits is right. Units of marked holders widen nothing,
  // as the supervisor gave them back. A value above kPoolUnits means more releases than waits.
  if (end->pool_value > kPoolUnits || end->pool_value < kPoolUnits - static_cast<int>(run.pool_units_lost_to_kills)) {
    ipc.push_back("the pool semaphore ends at " + std::to_string(end->pool_value));
  }
  std::printf("  ipc: %zu registry keys for %zu names; %d semaphore sets, %d segments; %d temporary files left by "
              "kills; pool %d of %d units (%llu kills inside its calls), its holders counted %u times (%u left "
              "unsettled by moving marks)\n",
              keys.size(), keyStrings.size(), sysv.sets, sysv.segments, temporaries, end->pool_value, kPoolUnits,
              static_cast<unsigned long long>(run.pool_units_lost_to_kills), board.pool_counts.load(),
              board.pool_counts_unsettled.load());
  print_problems("IPC directory and objects", ipc, &passed);

  std::vector<std::string> memory;
  check_memory(o, board, &memory);
  print_problems("memory of the survivors", memory, &passed);

  std::printf("soak: %s\n", passed ? "PASSED" : "FAILED");
  std::fflush(stdout);
  return passed;
}

}  // namespace soak
