// Where the suite's registration file is: named by "/etc/zureg.ini", else a
// built-in fallback.
#include <ktrbas/support/attach.h>
#include <ktrbas/support/memory.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/host.h"
#include "support/heap_block.h"
#include "support/host_line_reader.h"
#include "support/registration_path.h"
#include "support/registration_trust.h"

extern "C" {

const astring* p_gZURegPathFileName = nullptr;
const astring* const p_gZURegPFNames[2] = {"/etc/cim/quon/kivcli//zureg.cfg", "/usr/lib/ext/quon/zureg.cfg"};

}  // extern "C"

namespace {

constexpr const char* kRegistrationPointer = "/etc/zureg.ini";

// The heap copy that p_gZURegPathFileName may point to; the fallbacks are not ours to free.
char* g_registrationPathCopy = nullptr;

void set_registration_path(const astring* path, char* heapCopy) {
  SMFreeMem(g_registrationPathCopy);
  g_registrationPathCopy = heapCopy;
  p_gZURegPathFileName = path;
}

}  // namespace

namespace ktr {

void release_registration_path() { set_registration_path(nullptr, nullptr); }

}  // namespace ktr

namespace {

// A shared lock over the whole file, held while reading it, so that a writer
// holding the write lock is never seen half-way.
class SharedFileLock {
 public:
  explicit SharedFileLock(int fd) : fd_(fd) { locked_ = request(F_RDLCK, F_SETLKW); }
  ~SharedFileLock() {
    if (locked_) request(F_UNLCK, F_SETLK);
  }
  SharedFileLock(const SharedFileLock&) = delete;
  SharedFileLock& operator=(const SharedFileLock&) = delete;
  bool locked() const { return locked_; }

 private:
  bool request(short type, int command) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    for (;;) {
      if (ktr::host().fcntl_lock(fd_, command, &lock) == 0) return true;
      if (errno != EINTR) return false;
    }
  }
  int fd_;
  bool locked_ = false;
};

}  // namespace

namespace ktr {

// A registration path the layer may use: absolute (a relative one would be
// taken from the service's working directory), existing, and trusted.
bool usable_registration_path(const char* path) {
  struct stat st;
  if (path == nullptr || path[0] != '/' || host().stat(path, &st) != 0) return false;
  return trusted_configuration(path, st);
}

}  // namespace ktr

extern "C" {

s32 GetZURegPath(void) {
  ktr::HostLineReader reader(kRegistrationPointer);
  // A pointer another account could have written is refused like a missing one.
  if (!reader.is_open() || !ktr::trusted_configuration_descriptor(kRegistrationPointer, reader.fd())) {
    set_registration_path(nullptr, nullptr);
    return KTR_CANNOT_OPEN_FOR_READ;
  }
  SharedFileLock lock(reader.fd());
  if (!lock.locked()) return KTR_FAILED;

  // Only the first line counts: "anything=path".
  constexpr u32 kLineMax = PATH_MAX + 2;
  ktr::HeapBlock<char> line;
  if (!line.allocate(kLineMax)) return KTR_FAILED;
  if (!reader.next(line.get(), kLineMax) || reader.truncated()) return KTR_FAILED;
  char* equals = std::strchr(line.get(), '=');
  if (equals == nullptr) return KTR_FAILED;
  char* path = equals + 1;
  size_t length = std::strlen(path);
  if (length > 0 && path[length - 1] == '\n') path[--length] = '\0';
  if (length == 0 || !ktr::usable_registration_path(path)) return KTR_FAILED;
  char* copy = ktr::heap_copy(path, length);
  if (copy == nullptr) return KTR_FAILED;
  set_registration_path(copy, copy);
  return KTR_SUCCESS;
}

}  // extern "C"

namespace ktr {

void use_fallback_registration_path() {
  for (const astring* fallback : p_gZURegPFNames) {
    if (usable_registration_path(fallback)) {
      set_registration_path(fallback, nullptr);
      return;
    }
  }
}

}  // namespace ktr
