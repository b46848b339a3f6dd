// The platform's libraries as the simulated machine offers them to
// load_library: each a name and a table of named functions. A handle stays
// valid until as many unloads as loads have been made.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include "sim/sim_mutex.h"

namespace ktr::sim {

class LibraryTable {
 public:
  using Symbols = std::map<std::string, void*>;

  // A function as a symbol's address.
  template <typename Function>
  static void* symbol_of(Function* function) {
    return reinterpret_cast<void*>(function);
  }

  void add(const std::string& name, Symbols symbols);
  void remove(const std::string& name);

  // The handle of a library, or null when there is none of that name.
  void* load(const char* name);
  // The address of a symbol, or null when the handle or symbol is unknown.
  void* symbol(void* handle, const char* name) const;
  // 0, or -1 for a handle that is not loaded.
  int unload(void* handle);

  // Loads not yet matched by unloads.
  int load_count(const std::string& name) const;

 private:
  struct Library {
    Symbols symbols;
    int loads = 0;
  };
  Library* loaded(void* handle) const;

  mutable Mutex mutex_;
  std::map<std::string, std::unique_ptr<Library>> libraries_;
};

}  // namespace ktr::sim
