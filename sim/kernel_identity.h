// The simulated kernel's name as uname(2) gives it, and its page size.
#pragma once

#include <sys/utsname.h>

#include <string>

namespace ktr::sim {

struct KernelIdentity {
  std::string sysname = "Linux";
  std::string nodename = "simhost";
  std::string release = "6.1.0";
  std::string version = "#1 SMP";
  std::string machine = "i686";
  long page_size = 4096;

  // The kernels the library tells apart by name.
  static KernelIdentity linux_kernel();  // "Linux" "6.1.0"
  static KernelIdentity vmkernel();      // a VMware ESX host: "VMkernel"
  static KernelIdentity xen_kernel();    // a Xen guest: release "2.6.18-xen"

  // Fills name as uname(2) would; fields too long are cut to fit.
  void fill(struct utsname& name) const;
};

}  // namespace ktr::sim
