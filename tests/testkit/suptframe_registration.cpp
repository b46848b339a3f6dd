/*
 * Lays out the simulated machine's files in a temporary directory. The constructor creates the
 * root and points the machine at it, so system files written later appear at their usual paths,
 * while product directories go beside it under "real".
 */
#include "testkit/suptframe_registration.h"

#include <sys/stat.h>

namespace ktr::testkit {

RegistrationRoot::RegistrationRoot() : installed_(machine_) {
  ::mkdir(dir_.file("root").c_str(), 0755);
  machine_.files().set_root(dir_.file("root"));
}

void RegistrationRoot::use_registration(const std::string& content, const char* path) {
  write_system_file(path, content);
  // Stores the pointer, not a copy, so path must stay valid while it is in use.
  p_gZURegPathFileName = path;
}

void RegistrationRoot::write_system_file(const std::string& path, const std::string& content) {
  dir_.write("root" + path, content);
}

std::string RegistrationRoot::make_directory(const std::string& name) {
  std::string path = dir_.file("real");
  ::mkdir(path.c_str(), 0755);
  size_t start = 0;
  // With "a/b" this makes real/a, then real/a/b; start becomes 4, past the size of 3, and ends the
  // loop.
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    path += "/" + name.substr(start, slash - start);
    ::mkdir(path.c_str(), 0755);
    start = slash + 1;
  }
  return path;
}

}  // namespace ktr::testkit
