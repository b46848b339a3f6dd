// What the journals say happened: every journaled call with its outcome, and
// which processes the supervisor killed. The end checks judge the files
// against it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace soak {

struct Call {
  std::string target;  // "xmlfull", "ini" ...
  std::string id;      // slot.generation.thread.sequence
  std::string key;     // the INI key, "-" otherwise
  int slot = 0;
  uint32_t generation = 0;
  int thread = 0;
  uint64_t sequence = 0;
  uint64_t begin_ns = 0;
  bool acked = false;
  uint64_t ack_ns = 0;
  bool errored = false;
};

// A process: slot and generation.
using ProcessId = std::pair<int, uint32_t>;

struct Ledger {
  std::vector<Call> calls;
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
