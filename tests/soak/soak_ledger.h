// What the journals say happened: every journaled call with its outcome, and
// which processes the supervisor killed. The end checks judge the files
// against it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace soak {

// One journaled call, kept small: a long run journals millions of them in a
// 32-bit process. Targets and keys are indexes into the ledger's names.
struct Call {
  uint64_t begin_ns = 0;
  uint64_t ack_ns = 0;
  uint32_t sequence = 0;
  uint16_t generation = 0;
  uint16_t key = 0;  // the INI key, or the name "-"
  uint8_t slot = 0;
  uint8_t thread = 0;
  uint8_t target = 0;
  bool acked = false;
  bool errored = false;
};

// A process: slot and generation.
using ProcessId = std::pair<int, uint32_t>;

struct Ledger {
  std::deque<Call> calls;
  std::vector<std::string> names;  // targets and keys
  // Killed processes and when the supervisor reaped them.
  std::map<ProcessId, uint64_t> killed;
  std::vector<std::string> failures;  // "F" lines, with their journal

  // Adds the lines of one journal; a last line cut by a kill is ignored.
  void add_journal(int slot, uint32_t generation, int thread, const std::string& text);
  // Reads every journal of a directory (files named by journal_file_name).
  bool read_directory(const std::string& directory);
  bool was_killed(int slot, uint32_t generation) const { return killed.count({slot, generation}) != 0; }
  // The latest moment at which the call can have changed anything.
  uint64_t latest_effect_ns(const Call& call) const;
  // The index of a target or key name, added when new; the name of an index.
  uint16_t name_index(const std::string& name);
  const std::string& name(uint16_t index) const { return names[index]; }
  // The id of a call: slot.generation.thread.sequence.
  static std::string id_of(const Call& call);
  // Acknowledged calls per target, and calls cut short by a kill.
  size_t acked(const std::string& target) const;
  size_t cut(const std::string& target) const;
};

// Splits "slot.generation.thread.sequence"; false when it is not one.
bool parse_call_id(const std::string& id, int* slot, uint32_t* generation, int* thread, uint64_t* sequence);

// Judges the records of one log target, in file order (its backup first):
// each the id of a record, or another text for records the library writes
// itself (allowed lists those). complete: the log was never rotated, so
// every acknowledged append must be there. Returns the problems found.
std::vector<std::string> check_log_records(const Ledger& ledger, const std::string& target,
                                           const std::vector<std::string>& records, bool complete,
                                           const std::vector<std::string>& allowed);

// Judges the final value of every INI key against the writes journaled.
std::vector<std::string> check_ini_values(const Ledger& ledger, const std::map<std::string, std::string>& values);

// Calls that neither returned nor were cut by a kill.
std::vector<std::string> check_unfinished_calls(const Ledger& ledger);

}  // namespace soak
