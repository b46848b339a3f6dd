// One row of the out-of-memory sweep: an exported function, the setting it
// runs in, the call, what it gives with memory enough and what it may give
// when one of its allocations fails, and the state a failed call must leave
// exactly as it found it.
#pragma once

#include <ktrbas/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ktr::sim {
class SimHost;
}

namespace ktr::oom {

enum class Setting {
  None,      // no environment: text, tree and memory functions
  Support,   // the support layer attached over a registration file; logs and INI files in folders of its own
  Module,    // the simulated server with the module attached (the load-time attach)
  Rack,      // the full rack server (MP table, PCI functions, CMOS tags, update driver), module attached
  Apm,       // the base driver's SMI buffer and an APM handler on the RTC route, APM attached
  Smi,       // the server of Module with the base driver's device node and calling-interface firmware
};

// What a row's call works on, made once per row and kept across the runs.
class Bed {
 public:
  virtual ~Bed() = default;
  // A path in a scratch folder of the row (Support and Module settings).
  virtual std::string file(const std::string& name) const = 0;
  // The instrumentation log folder (Support setting).
  virtual std::string log_dir() const = 0;
  // The simulated machine in use (Support and Module settings), or NULL.
  virtual sim::SimHost* machine() { return nullptr; }
  // Room for a row's own objects, freed with the bed.
  std::shared_ptr<void> keep;
};

struct Row {
  const char* name;
  Setting setting;
  // Before every run, outside the sweep (may be empty).
  std::function<void(Bed&)> prepare;
  // The call; frees whatever it was handed and returns its outcome as text.
  std::function<std::string(Bed&)> call;
  // The outcome with memory enough.
  std::string success;
  // The outcomes a run with one failed allocation may give.
  std::vector<std::string> failures;
  // State a failed run must leave as prepare made it (may be empty).
  std::function<std::string(Bed&)> state = {};
  // After every run (may be empty): undoes what a successful call made.
  std::function<void(Bed&)> undo = {};
  // kNoAllocation: the call graph counts the function as allocating (a path it
  // can take allocates), but the row's call must make no allocation at all.
  bool allocates = true;
};

inline constexpr bool kNoAllocation = false;

// The rows of each family; each name in abi/*.list that reaches the
// allocator has exactly one.
std::vector<Row> text_rows();
std::vector<Row> ini_rows();
std::vector<Row> eventlog_rows();
std::vector<Row> support_rows();
std::vector<Row> device_rows();
std::vector<Row> firmware_rows();

// Outcome helpers: "0", "NULL", "text:abc" ...
std::string status(s32 value);
std::string pointer(const void* value);  // "NULL" or "ptr"
std::string text_of(const char* value);  // "NULL", or "text:" and the text; frees it with SMFreeMem
std::string file_or_none(const std::string& path);  // the file's bytes, or "<none>"

}  // namespace ktr::oom
