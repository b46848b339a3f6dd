/*
 * Keeps named symbol tables and counts their loads, with the address of a Library object serving
 * as its handle. load() raises the count, symbol() and unload() accept a handle only while its
 * count is above zero, and the public methods take the mutex.
 */
#include "sim/library_table.h"

namespace ktr::sim {

void LibraryTable::add(const std::string& name, Symbols symbols) {
  std::lock_guard lock(mutex_);
  auto library = std::make_unique<Library>();
  library->symbols = std::move(symbols);
  // Adding a name again replaces its Library, and the new one starts with no loads.
  libraries_[name] = std::move(library);
}

void LibraryTable::remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  libraries_.erase(name);
}

void* LibraryTable::load(const char* name) {
  if (name == nullptr) return nullptr;
  std::lock_guard lock(mutex_);
  auto found = libraries_.find(name);
  if (found == libraries_.end()) return nullptr;
  ++found->second->loads;
  return found->second.get();
}

// The caller must hold the mutex. The handle is only compared with the addresses of known
// libraries, so an unknown pointer is not dereferenced.
LibraryTable::Library* LibraryTable::loaded(void* handle) const {
  for (const auto& [name, library] : libraries_) {
    if (library.get() == handle && library->loads > 0) return library.get();
  }
  return nullptr;
}

void* LibraryTable::symbol(void* handle, const char* name) const {
  if (name == nullptr) return nullptr;
  std::lock_guard lock(mutex_);
  Library* library = loaded(handle);
  if (library == nullptr) return nullptr;
  auto found = library->symbols.find(name);
  return found == library->symbols.end() ? nullptr : found->second;
}

int LibraryTable::unload(void* handle) {
  std::lock_guard lock(mutex_);
  Library* library = loaded(handle);
  if (library == nullptr) return -1;
  // The entry stays in the table at zero loads, so the library can be loaded again.
  --library->loads;
  return 0;
}

int LibraryTable::load_count(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto found = libraries_.find(name);
  return found == libraries_.end() ? 0 : found->second->loads;
}

}  // namespace ktr::sim
