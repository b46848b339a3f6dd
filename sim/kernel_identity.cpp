/*
 * Builds preset kernel names and copies them into the fixed char arrays of a utsname. The presets
 * change only the fields that differ from the defaults, and page_size has no place in fill().
 */
#include "sim/kernel_identity.h"

#include <cstring>

namespace ktr::sim {

namespace {

// Keeps at most N - 1 characters and zeroes the rest, so the field ends in a NUL and holds no old
// bytes.
template <size_t N>
void copy_field(char (&field)[N], const std::string& value) {
  size_t length = value.size() < N - 1 ? value.size() : N - 1;
  std::memcpy(field, value.data(), length);
  std::memset(field + length, 0, N - length);
}

}  // namespace

KernelIdentity KernelIdentity::linux_kernel() { return KernelIdentity{}; }

KernelIdentity KernelIdentity::vmkernel() {
  KernelIdentity identity;
  identity.sysname = "VMkernel";
  identity.release = "4.1.0";
  return identity;
}

KernelIdentity KernelIdentity::xen_kernel() {
  KernelIdentity identity;
  identity.release = "2.6.18-xen";
  return identity;
}

void KernelIdentity::fill(struct utsname& name) const {
  copy_field(name.sysname, sysname);
  copy_field(name.nodename, nodename);
  copy_field(name.release, release);
  copy_field(name.version, version);
  copy_field(name.machine, machine);
#ifdef _GNU_SOURCE
  copy_field(name.domainname, std::string("(none)"));
#endif
}

}  // namespace ktr::sim
