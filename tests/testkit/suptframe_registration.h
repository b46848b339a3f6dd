// A private root for the support layer's tests: a temporary directory seen
// through a RootedHost, with helpers to write the registration file, the
// "/etc/zureg.ini" pointer and product directories.
#pragma once

#include <ktrbas/support/attach.h>

#include <string>

#include "testkit/suptframe_root_host.h"
#include "testkit/temp_dir.h"

namespace ktr::testkit {

class RegistrationRoot {
 public:
  RegistrationRoot() : host_(dir_.path()) {}
  // The path may name a file of this root, or a copy the layer frees when it
  // finds another: tests after this one start without one.
  ~RegistrationRoot() { p_gZURegPathFileName = nullptr; }
  RegistrationRoot(const RegistrationRoot&) = delete;
  RegistrationRoot& operator=(const RegistrationRoot&) = delete;

  RootedHost& host() { return host_; }
  const TempDir& dir() const { return dir_; }

  // Writes the registration file at the system path path (below the root)
  // and makes it the one in use.
  void use_registration(const std::string& content, const char* path = "/etc/reg.cfg") {
    dir_.write(path + 1, content);
    p_gZURegPathFileName = path;
  }
  // Writes a file at the system path path (below the root).
  void write_system_file(const std::string& path, const std::string& content) { dir_.write(path.substr(1), content); }
  // A real directory (not below the root: product directories are examined
  // directly) named name inside the temporary directory; returns its path.
  std::string make_directory(const std::string& name);

 private:
  TempDir dir_;
  RootedHost host_;
};

}  // namespace ktr::testkit
