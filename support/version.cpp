/*
 * Reports the library version, 9.3.1, through C-linkage getters; the shorter-named set forwards to
 * the Misc set, so both answer from the same three constants.
 */
#include <ktrbas/support/version.h>

namespace {
constexpr u32 kMajor = 9;
constexpr u32 kMinor = 3;
constexpr u32 kRevision = 1;
}  // namespace

extern "C" {

u32 SUPTMiscGetMajorVersion(void) { return kMajor; }
u32 SUPTMiscGetMinorVersion(void) { return kMinor; }
u32 SUPTMiscGetRevision(void) { return kRevision; }

u32 SUPTGetMajorVersion(void) { return SUPTMiscGetMajorVersion(); }
u32 SUPTGetMinorVersion(void) { return SUPTMiscGetMinorVersion(); }
u32 SUPTGetRevision(void) { return SUPTMiscGetRevision(); }

}  // extern "C"
