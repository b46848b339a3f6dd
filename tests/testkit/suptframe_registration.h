// A private root for the support layer's tests: a simulated machine whose
// fixed system paths are real files in a temporary directory, with helpers
// to write the registration file, the "/etc/zureg.ini" pointer and product
// directories. The machine is in use for the life of the object.
#pragma once

#include <ktrbas/support/attach.h>

#include <string>

#include "sim/installed_host.h"
#include "sim/sim_host.h"
#include "testkit/temp_dir.h"

namespace ktr::testkit {

class RegistrationRoot {
 public:
  RegistrationRoot();
  // The path may name a file of this root, or a copy the layer frees when it
  // finds another: tests after this one start without one.
  ~RegistrationRoot() { p_gZURegPathFileName = nullptr; }
  RegistrationRoot(const RegistrationRoot&) = delete;
  RegistrationRoot& operator=(const RegistrationRoot&) = delete;

  ktr::sim::SimHost& machine() { return machine_; }
  const TempDir& dir() const { return dir_; }

  // Writes the registration file at the system path path (below the root)
  // and makes it the one in use.
  void use_registration(const std::string& content, const char* path = "/etc/reg.cfg");
  // Writes a file at the system path path (below the root).
  void write_system_file(const std::string& path, const std::string& content);
  // The real file behind a system path.
  std::string real_path(const std::string& path) const { return dir_.path() + "/root" + path; }
  // A real directory (not below the root: product directories are examined
  // directly) named name inside the temporary directory; returns its path.
  std::string make_directory(const std::string& name);

 private:
  TempDir dir_;
  ktr::sim::SimHost machine_;
  ktr::sim::InstalledHost installed_;
};

}  // namespace ktr::testkit
