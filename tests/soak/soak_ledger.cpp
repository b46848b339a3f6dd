/*
 * Rebuilds a table of calls from the journals and judges the final log and INI contents against
 * it. Reading a directory feeds its journals one by one to the line parser, which joins a begin
 * line and its outcome through the packed call id. The checks compare that table with what was
 * found and return problems as text, an empty list meaning none. They also consult the map of
 * killed processes, which is not filled here and must be complete before they run, since it
 * decides whether a call without an outcome is excused.
 */
#include "soak/soak_ledger.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_map>

#include "soak/soak_journal.h"
#include "testkit/temp_dir.h"

namespace soak {

bool parse_call_id(const std::string& id, int* slot, uint32_t* generation, int* thread, uint64_t* sequence) {
  unsigned s = 0, g = 0, t = 0;
  unsigned long long n = 0;
  int used = 0;
  if (std::sscanf(id.c_str(), "%u.%u.%u.%llu%n", &s, &g, &t, &n, &used) != 4) return false;
  if (static_cast<size_t>(used) != id.size()) return false;
  *slot = static_cast<int>(s);
  *generation = g;
  *thread = static_cast<int>(t);
  *sequence = n;
  return true;
}

uint16_t Ledger::name_index(const std::string& n) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == n) return static_cast<uint16_t>(i);
  }
  names.push_back(n);
  return static_cast<uint16_t>(names.size() - 1);
}

std::string Ledger::id_of(const Call& c) {
  return std::to_string(c.slot) + "." + std::to_string(c.generation) + "." + std::to_string(c.thread) + "." +
         std::to_string(c.sequence);
}

namespace {

// slot, generation, thread and sequence in one number.
uint64_t packed(int slot, uint32_t generation, int thread, uint64_t sequence) {
  return (static_cast<uint64_t>(slot & 0xFF) << 56) | (static_cast<uint64_t>(generation & 0xFFFF) << 40) |
         (static_cast<uint64_t>(thread & 0xFF) << 32) | (sequence & 0xFFFFFFFFu);
}

uint64_t packed(const Call& c) { return packed(c.slot, c.generation, c.thread, c.sequence); }

// The standard hash of a 64-bit number keeps only its low half in a 32-bit
// process, where the writers' calls of one sequence number would all meet.
struct PackedHash {
  size_t operator()(uint64_t x) const {
    // Folds slot, generation and thread into the low half before multiplying, so they still count
    // when size_t has 32 bits.
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return static_cast<size_t>(x);
  }
};

}  // namespace

// The map of open calls lasts for this one journal, so an outcome must follow its begin line in
// the same text. The slot, generation and thread arguments just label failures; a call's identity
// comes from the id in its line.
void Ledger::add_journal(int slot, uint32_t generation, int thread, const std::string& text) {
  std::unordered_map<uint64_t, size_t, PackedHash> open;  // id -> index of its call
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // cut by a kill
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Must come before the field parsing, because a failure's free text does not follow the
    // five-field layout.
    if (line.rfind("F ", 0) == 0) {
      failures.push_back(journal_file_name(slot, generation, thread) + ": " + line.substr(2));
      continue;
    }
    std::istringstream fields(line);
    char type = 0;
    std::string target, id, key;
    long long value = 0;
    if (!(fields >> type >> target >> id >> value >> key)) {
      failures.push_back(journal_file_name(slot, generation, thread) + ": unreadable line: " + line);
      continue;
    }
    int s = 0, t = 0;
    uint32_t g = 0;
    uint64_t n = 0;
    if (!parse_call_id(id, &s, &g, &t, &n)) {
      failures.push_back("bad call id " + id);
      continue;
    }
    if (type == 'B') {
      Call call;
      // Targets share the name table with keys but are stored in one byte, so a target's index
      // must stay below 256.
      call.target = static_cast<uint8_t>(name_index(target));
      call.key = name_index(key);
      call.slot = static_cast<uint8_t>(s);
      call.generation = static_cast<uint16_t>(g);
      call.thread = static_cast<uint8_t>(t);
      call.sequence = static_cast<uint32_t>(n);
      call.begin_ns = static_cast<uint64_t>(value);
      // Until an outcome line is found, the call has neither flag set, which is how the checks
      // recognise one that was cut short.
      open[packed(s, g, t, n)] = calls.size();
      calls.push_back(call);
      continue;
    }
    auto found = open.find(packed(s, g, t, n));
    if (found == open.end()) {
      failures.push_back(journal_file_name(slot, generation, thread) + ": outcome without a call: " + line);
      continue;
    }
    Call& call = calls[found->second];
    if (type == 'A') {
      call.acked = true;
      call.ack_ns = static_cast<uint64_t>(value);
    } else {
      // The status is not kept. A failed call may or may not have left its record, so the log
      // check accepts both.
      call.errored = true;
    }
  }
}

bool Ledger::read_directory(const std::string& directory) {
  DIR* d = ::opendir(directory.c_str());
  if (d == nullptr) return false;
  std::vector<std::tuple<int, uint32_t, int, std::string>> files;
  while (dirent* e = ::readdir(d)) {
    unsigned s = 0, g = 0, t = 0;
    if (std::sscanf(e->d_name, "s%u-g%u-t%u", &s, &g, &t) == 3) {
      files.emplace_back(static_cast<int>(s), g, static_cast<int>(t), e->d_name);
    }
  }
  ::closedir(d);
  // readdir promises no order; sorting by number makes the order of calls and reported problems
  // repeatable, with generation 9 before 10.
  std::sort(files.begin(), files.end());
  for (const auto& [s, g, t, name] : files) add_journal(s, g, t, ktr::testkit::read_file(directory + "/" + name));
  return true;
}

// An acknowledged call is bounded by its acknowledgement, one of a killed process by the reaping.
// Otherwise there is no bound, and the maximum ensures that no other write counts as later.
uint64_t Ledger::latest_effect_ns(const Call& call) const {
  if (call.acked) return call.ack_ns;
  auto found = killed.find({call.slot, call.generation});
  return found != killed.end() ? found->second : std::numeric_limits<uint64_t>::max();
}

size_t Ledger::acked(const std::string& target) const {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                           [&](const Call& c) { return name(c.target) == target && c.acked; }));
}

size_t Ledger::cut(const std::string& target) const {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) {
    return name(c.target) == target && !c.acked && !c.errored && was_killed(c.slot, c.generation);
  }));
}

std::vector<std::string> check_log_records(const Ledger& ledger, const std::string& target,
                                           const std::vector<std::string>& records, bool complete,
                                           const std::vector<std::string>& allowed) {
  std::vector<std::string> problems;
  std::unordered_map<uint64_t, const Call*, PackedHash> calls;
  for (const Call& c : ledger.calls) {
    if (ledger.name(c.target) == target) calls[packed(c)] = &c;
  }
  // Where each journaled record stands, and each writer's last position.
  std::unordered_map<uint64_t, size_t, PackedHash> position;
  std::map<std::pair<int, int>, std::pair<uint64_t, uint64_t>> lastOfWriter;  // (slot, thread) -> (gen, seq)
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string& r = records[i];
    if (std::find(allowed.begin(), allowed.end(), r) != allowed.end()) continue;
    int s = 0, t = 0;
    uint32_t g = 0;
    uint64_t n = 0;
    auto call = parse_call_id(r, &s, &g, &t, &n) ? calls.find(packed(s, g, t, n)) : calls.end();
    if (call == calls.end()) {
      problems.push_back(target + ": a record no call wrote: \"" + r + "\"");
      continue;
    }
    // emplace keeps the first position and reports a repeat, which then takes no part in the order
    // check.
    if (!position.emplace(call->first, i).second) {
      problems.push_back(target + ": record " + r + " is there twice");
      continue;
    }
    const Call& c = *call->second;
    // A killed process may have appended the record and died before journaling the
    // acknowledgement, so its presence is no problem.
    if (!c.acked && !c.errored && !ledger.was_killed(c.slot, c.generation)) {
      problems.push_back(target + ": record " + r + " of a call that never returned");
    }
    // One writer's appends follow one another, in every file.
    auto order = std::make_pair(static_cast<uint64_t>(c.generation), static_cast<uint64_t>(c.sequence));
    // Generation is left out of the writer, so successive processes of a slot form one sequence.
    // Pairs compare generation first: (2, 50) comes before (3, 1).
    auto writer = std::make_pair(c.slot, c.thread);
    auto last = lastOfWriter.find(writer);
    if (last != lastOfWriter.end() && order < last->second) {
      problems.push_back(target + ": record " + r + " stands after a later record of its writer");
    }
    // Updated even after a misplaced record, so 1, 5, 3, 4 reports just the 3.
    lastOfWriter[writer] = order;
  }
  // A rotation drops the oldest records of the file, and so the oldest of
  // each writer: a missing acknowledged record must be older than every
  // record of its writer that is there.
  std::map<std::pair<int, int>, std::pair<uint64_t, uint64_t>> firstPresent;
  // The map is unordered, so the oldest record present is found by comparison, not taken from the
  // first one met.
  for (const auto& [id, at] : position) {
    const Call& c = *calls[id];
    (void)at;
    auto order = std::make_pair(static_cast<uint64_t>(c.generation), static_cast<uint64_t>(c.sequence));
    auto writer = std::make_pair(c.slot, c.thread);
    auto first = firstPresent.find(writer);
    if (first == firstPresent.end() || order < first->second) firstPresent[writer] = order;
  }
  for (const auto& [packedId, call] : calls) {
    if (!call->acked || position.count(packedId) != 0) continue;
    const std::string id = Ledger::id_of(*call);
    if (complete) {
      problems.push_back(target + ": acknowledged record " + id + " is missing");
      continue;
    }
    auto first = firstPresent.find({call->slot, call->thread});
    auto order = std::make_pair(static_cast<uint64_t>(call->generation), static_cast<uint64_t>(call->sequence));
    // With 5 and 7 present, a missing 6 is reported, while a missing 4 counts as rotated away. A
    // writer with no record left gives nothing to compare, so nothing is reported.
    if (first != firstPresent.end() && order > first->second) {
      problems.push_back(target + ": acknowledged record " + id + " is missing, while an older one of its writer is there");
    }
  }
  return problems;
}

std::vector<std::string> check_ini_values(const Ledger& ledger, const std::map<std::string, std::string>& values) {
  std::vector<std::string> problems;
  std::map<std::string, std::vector<const Call*>> byKey;
  for (const Call& c : ledger.calls) {
    if (ledger.name(c.target) == "ini") byKey[ledger.name(c.key)].push_back(&c);
  }
  for (const auto& [key, value] : values) {
    if (byKey.count(key) == 0) problems.push_back("ini: key " + key + " that no call wrote");
  }
  for (const auto& [key, writes] : byKey) {
    auto value = values.find(key);
    // A key may be absent if none of its writes was acknowledged, since they may have failed or
    // been cut before reaching the file.
    bool anyAcked = std::any_of(writes.begin(), writes.end(), [](const Call* c) { return c->acked; });
    if (value == values.end()) {
      if (anyAcked) problems.push_back("ini: key " + key + " is missing");
      continue;
    }
    // Unacknowledged writes are candidates too: one cut by a kill can still have set the value.
    auto final = std::find_if(writes.begin(), writes.end(),
                              [&](const Call* c) { return Ledger::id_of(*c) == value->second; });
    if (final == writes.end()) {
      problems.push_back("ini: key " + key + " holds " + value->second + ", which no call wrote to it");
      continue;
    }
    // A write that began after the final value's write had ended, and was
    // acknowledged, came later: the file lost it.
    const uint64_t landed = ledger.latest_effect_ns(**final);
    for (const Call* w : writes) {
      // If the final value was acknowledged at 100, an acknowledged write begun at 120 was lost.
      // One begun at 90 overlapped it and may have landed first, so it passes.
      if (w->acked && w->begin_ns > landed) {
        problems.push_back("ini: key " + key + " holds " + value->second + " though the later write " + Ledger::id_of(*w) +
                           " was acknowledged");
        // One lost write is enough to report the key.
        break;
      }
    }
  }
  return problems;
}

std::vector<std::string> check_unfinished_calls(const Ledger& ledger) {
  std::vector<std::string> problems;
  for (const Call& c : ledger.calls) {
    // An error outcome counts as a return, so it is not reported here.
    if (!c.acked && !c.errored && !ledger.was_killed(c.slot, c.generation)) {
      problems.push_back(ledger.name(c.target) + ": call " + Ledger::id_of(c) +
                         " never returned in a process that was not killed");
    }
  }
  return problems;
}

}  // namespace soak
