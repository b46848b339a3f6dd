// The semaphore primitives: create, open, release, reset, remove and size of
// a System V semaphore set.
#include "support/sysv_semaphore.h"

#include <sys/ipc.h>
#include <sys/sem.h>

#include <cerrno>

#include <ktrbas/support/semaphore.h>

#include "support/permission_word.h"
#include "support/semaphore_creation_log.h"
#include "support/semaphore_set_stamp.h"

namespace {

// The caller defines the argument of semctl.
union SemctlArgument {
  int val;
  struct semid_ds* buf;
  unsigned short* array;
};

constexpr int kOpenMode = 0600;  // open for reading and writing

int make_set(s32 key, s32 semaphoreCount, mode_t mode) {
  return ::semget(static_cast<key_t>(key), semaphoreCount, static_cast<int>(mode) | IPC_CREAT | IPC_EXCL);
}

void remove_set(int id) { ::semctl(id, 0, IPC_RMID); }

// A creator that stalled past the set-up time may find its set taken over
// when it stamps it, and a creator that takes a set over may meet another
// doing the same: each makes the set again, a bounded number of times.
constexpr int kCreateAttempts = 3;

// The system hands out id 0 only to the first set of its IPC namespace.
// Such a set would read as "no set", so it is given back and its slot held
// by a private placeholder while a set with another id is made. One retry is
// enough: the slot is never handed out with id 0 again.
s32 create_set(s32 key, s32 semaphoreCount, s32 initialValue, u32 permissionWord, bool retryOnZeroId,
               int attemptsLeft) {
  const mode_t mode = ktr::mode_from_permission_word(permissionWord);
  int id = make_set(key, semaphoreCount, mode);
  if (id > 0) {
    SemctlArgument value{};
    value.val = initialValue;
    ::semctl(id, 0, SETVAL, value);  // a set that keeps its initial 0 is still usable
    // The sign that this creator finished. Refused only when the set has
    // gone: a later creator took it for abandoned, and has made it again.
    if (!ktr::stamp_semaphore_set(id) && (errno == EIDRM || errno == EINVAL) && attemptsLeft > 1) {
      return create_set(key, semaphoreCount, initialValue, permissionWord, retryOnZeroId, attemptsLeft - 1);
    }
    return id;
  }
  if (id == 0) {
    remove_set(0);
    if (!retryOnZeroId) return 0;
    int placeholder = make_set(IPC_PRIVATE, 1, kOpenMode);
    s32 result = create_set(key, semaphoreCount, initialValue, permissionWord, false, attemptsLeft);
    if (placeholder > 0) remove_set(placeholder);
    return result;
  }
  switch (errno) {
    case EEXIST: {
      s32 existing = OpenSemaphore(key);
      // A set whose creator was killed before giving it its value is made
      // again, with this creator's value. It is removed and made anew rather
      // than given a value in place: of two creators doing this at once,
      // the exclusive create lets only one make the set, and the other then
      // finds that set stamped, or too young to judge. A set that went
      // between the create and the open is made again the same way.
      const ktr::SemaphoreSetStanding standing =
          existing != 0 ? ktr::semaphore_set_standing(existing) : ktr::SemaphoreSetStanding::kGone;
      if (attemptsLeft > 1 && (standing == ktr::SemaphoreSetStanding::kAbandoned ||
                               standing == ktr::SemaphoreSetStanding::kGone)) {
        if (existing != 0) remove_set(existing);
        return create_set(key, semaphoreCount, initialValue, permissionWord, retryOnZeroId, attemptsLeft - 1);
      }
      return existing;
    }
    case ENOMEM:
    case ENOSPC:
      ktr::log_semaphore_creation_failure(errno);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

namespace ktr {

s32 semaphore_value(s32 id) {
  if (id == 0) return -1;
  return ::semctl(id, 0, GETVAL);
}

s32 adjust_semaphore(s32 id, s32 delta, bool undo) {
  if (id == 0) return KTR_FAILED;
  // sem_op is a short: a change beyond its range could never succeed.
  if (delta > kSemaphoreValueMax) return KTR_BUFFER_TOO_SMALL;
  if (delta < -kSemaphoreValueMax) return KTR_FAILED;
  // An operation of 0 would wait for the value to become 0: there is
  // nothing to add, so nothing is asked of the system.
  if (delta == 0) return semaphore_value(id) >= 0 ? KTR_SUCCESS : KTR_FAILED;
  struct sembuf operation{};
  operation.sem_num = 0;
  operation.sem_op = static_cast<short>(delta);
  operation.sem_flg = static_cast<short>(IPC_NOWAIT | (undo ? SEM_UNDO : 0));
  for (;;) {
    if (::semop(id, &operation, 1) == 0) return KTR_SUCCESS;
    if (errno == EINTR) continue;
    return errno == ERANGE ? KTR_BUFFER_TOO_SMALL : KTR_FAILED;
  }
}

}  // namespace ktr

extern "C" {

s32 CreateSemaphore(s32 key, s32 semaphoreCount, s32 initialValue, u32 permissionWord) {
  return create_set(key, semaphoreCount, initialValue, permissionWord, true, kCreateAttempts);
}

s32 OpenSemaphore(s32 key) {
  int id = ::semget(static_cast<key_t>(key), 0, kOpenMode);
  return id > 0 ? id : 0;
}

s32 ReleaseSemaphore(s32 id) { return ktr::adjust_semaphore(id, 1, false) == KTR_SUCCESS ? KTR_SUCCESS : KTR_FAILED; }

s32 ResetSemaphore(s32 id) {
  if (id == 0) return KTR_FAILED;
  SemctlArgument value{};
  value.val = 0;
  return ::semctl(id, 0, SETVAL, value) == 0 ? KTR_SUCCESS : KTR_FAILED;
}

void DestroySemaphore(s32 id) {
  if (id != 0) remove_set(id);
}

s32 GetSemaphoreSetSize(s32 id) {
  if (id == 0) return 0;
  struct semid_ds status{};
  SemctlArgument argument{};
  argument.buf = &status;
  if (::semctl(id, 0, IPC_STAT, argument) != 0) return 0;
  return static_cast<s32>(status.sem_nsems);
}

}  // extern "C"
