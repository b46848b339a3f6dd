#include "support/permission_word.h"

#include <sys/stat.h>

#include <ktrbas/support/sync.h>

namespace ktr {

namespace {

struct Audience {
  unsigned shift;  // where its byte sits in the word
  mode_t read, write, execute;
};

constexpr Audience kAudiences[] = {
    {24, S_IRUSR, S_IWUSR, S_IXUSR},
    {16, S_IRGRP, S_IWGRP, S_IXGRP},
    {8, S_IROTH, S_IWOTH, S_IXOTH},
};

// The bits of a byte. 4 is read and 2 write, as in the word's documented
// example 0x06040400 (owner read and write, group and others read: 0644);
// the other order would make an object that a caller meant to be readable by
// everyone writable by everyone.
constexpr u32 kAllAccess = 0x01;
constexpr u32 kWrite = 0x02;
constexpr u32 kRead = 0x04;
constexpr u32 kExecute = 0x08;

}  // namespace

mode_t mode_from_permission_word(u32 permissionWord) {
  // These tests come before the byte decoding, which would turn 0xFFFFFFFF into 0777 and 0 into no
  // access.
  if (permissionWord == OS_SYNC_PERMISSION_DEFAULT) return 0664;
  if (permissionWord == OS_SYNC_PERMISSION_OWNER_ONLY) return 0600;
  mode_t mode = 0;
  for (const Audience& who : kAudiences) {
    // 0x06020000 has 0x06 for the owner and 0x02 for the group, giving 0640.
    u32 bits = (permissionWord >> who.shift) & 0xFF;
    if (bits & kAllAccess) {
      mode |= who.read | who.write | who.execute;
      continue;
    }
    if (bits & kRead) mode |= who.read;
    if (bits & kWrite) mode |= who.write;
    if (bits & kExecute) mode |= who.execute;
  }
  return mode;
}

}  // namespace ktr
