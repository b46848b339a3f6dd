#include "support/derived_name.h"

#include <cstdio>
#include <cstring>

#include <ktrbas/support/sync.h>

namespace ktr {

namespace {

struct DerivedNameRule {
  const char* prefix;
  bool inIpcDirectory;  // a file path "dir/.<prefix><digits>", else "<prefix><digits>"
};

constexpr u32 kPrefixLength = 8;

// Indexed by kind; kind 0 does not exist.
constexpr DerivedNameRule kRules[] = {
    {nullptr, false},
    {"ktsupmtx", true},
    {"ktsupsmp", false},
    {"ktsupshm", false},
    {"ktsupevt", false},
    {"ktsuprwl", false},
    {"ktsupflk", true},
};

const DerivedNameRule* rule_of(u32 kind) {
  if (kind == 0 || kind >= sizeof(kRules) / sizeof(kRules[0])) return nullptr;
  return &kRules[kind];
}

}  // namespace

u32 derived_name_size(u32 kind) {
  const DerivedNameRule* rule = rule_of(kind);
  if (rule == nullptr) return 0;
  u32 size = kPrefixLength + kDigestDigits + 1;
  if (rule->inIpcDirectory) {
    // Without the IPC directory there is no place for the file.
    if (p_gIPCPathName == nullptr) return 0;
    size_t dirLength = std::strlen(p_gIPCPathName);
    if (dirLength > OS_SYNC_DERIVED_NAME_MAX) return OS_SYNC_DERIVED_NAME_MAX + 1;
    size += static_cast<u32>(dirLength) + 2;  // "/" and "."
  }
  return size;
}

void write_derived_name(u32 kind, const char* digits, char* out, u32 size) {
  const DerivedNameRule* rule = rule_of(kind);
  if (rule->inIpcDirectory) {
    // NOLINTNEXTLINE(cert-err33-c): size comes from derived_name_size
    std::snprintf(out, size, "%s/.%s%s", p_gIPCPathName, rule->prefix, digits);
  } else {
    std::snprintf(out, size, "%s%s", rule->prefix, digits);  // NOLINT(cert-err33-c): size comes from derived_name_size
  }
}

}  // namespace ktr
