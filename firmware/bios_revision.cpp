// The "A" revision check: machines whose BIOS versions read "A" and a
// two-digit revision support the staged update only from a minimum revision.
#include <ktrbas/firmware/bios.h>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

extern "C" {

booln SMBIOSUpdImgARevCheck(s32 minimum) {
  char version[BIOS_VERSION_BUFFER_SIZE] = {};
  // A version that cannot be read, or that is not an "A" revision, does not
  // hold the update back.
  if (GetBIOSVersion(version) != 0) return TRUE;
  if (version[0] != 'A') return TRUE;
  // The second and third characters as a decimal number; the text is cut
  // after them, and a non-digit ends the number early.
  s32 revision = 0;
  for (int i = 1; i <= 2 && is_digit(version[i]); ++i) revision = revision * 10 + (version[i] - '0');
  return minimum <= revision ? TRUE : FALSE;
}

}  // extern "C"
