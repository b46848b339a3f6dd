// Lock and unlock round trips of the library's synchronization objects,
// uncontended, beside the POSIX objects a service would otherwise use.
#include <fcntl.h>
#include <ktrbas/support/filelock.h>
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sync.h>
#include <pthread.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/sem.h>
#include <unistd.h>

#include <string>

#include "bench_env.h"
#include "testkit/temp_dir.h"

namespace {

constexpr u32 kForever = 0xFFFFFFFF;

void check(bool ok, const char* what) {
  if (!ok) bench::setup_failed(what);
}

// Serves both mutex families: a null name for the unnamed mutex, a string for the named one.
// Creation and destruction stay outside the timed loop.
void mutex_ktrbas(benchmark::State& state, const char* name) {
  void* mutex = SMMutexCreate(name);
  check(mutex != nullptr, "SMMutexCreate");
  for (auto _ : state) {
    if (SMMutexLock(mutex, kForever) != 0) bench::setup_failed("SMMutexLock");
    SMMutexUnLock(mutex);
  }
  SMMutexDestroy(mutex);
}

void mutex_pthread(benchmark::State& state) {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  for (auto _ : state) {
    pthread_mutex_lock(&mutex);
    pthread_mutex_unlock(&mutex);
  }
  pthread_mutex_destroy(&mutex);
}

void mutex_pthread_shared(benchmark::State& state) {
  // An anonymous shared mapping would stay common to this process and its forked children, which
  // is where a process-shared mutex has to live; here a single process uses it.
  void* page = ::mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  check(page != MAP_FAILED, "mmap");
  auto* mutex = static_cast<pthread_mutex_t*>(page);
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  // A robust mutex reports a holder that died to the next locker instead of blocking it for ever,
  // so its bookkeeping is part of the measured round trip.
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  check(pthread_mutex_init(mutex, &attr) == 0, "pthread_mutex_init");
  for (auto _ : state) {
    pthread_mutex_lock(mutex);
    pthread_mutex_unlock(mutex);
  }
  pthread_mutex_destroy(mutex);
  ::munmap(page, sizeof(pthread_mutex_t));
}

void filelock_ktrbas(benchmark::State& state) {
  // The lock of a file that exists, as the INI and log calls take it.
  const std::string file = bench::scratch("locked.ini");
  check(ktr::testkit::write_file(file, "[agent]\nkey=value\n"), "write_file");
  void* lock = SUPTMiscFileLockCreate(file.c_str());
  check(lock != nullptr, "SUPTMiscFileLockCreate");
  for (auto _ : state) {
    if (SUPTMiscFileLock(lock, 2, TRUE) != 0) bench::setup_failed("SUPTMiscFileLock");
    SUPTMiscFileUnLock(lock);
  }
}

// A record lock on an open file: the cross-process lock in its plainest form.
void filelock_fcntl(benchmark::State& state) {
  int fd = ::open(bench::scratch("fcntl.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  check(fd >= 0, "open");
  struct flock take = {};
  // l_start and l_len stay zero from the initialiser, which with SEEK_SET covers the whole file,
  // however long it grows.
  take.l_type = F_WRLCK;
  take.l_whence = SEEK_SET;
  struct flock drop = take;
  drop.l_type = F_UNLCK;
  for (auto _ : state) {
    // Taking may have to wait, hence F_SETLKW; releasing never waits, so the plain F_SETLK below
    // is enough.
    if (::fcntl(fd, F_SETLKW, &take) != 0) bench::setup_failed("F_SETLKW");
    ::fcntl(fd, F_SETLK, &drop);
  }
  ::close(fd);
}

void semaphore_ktrbas(benchmark::State& state) {
  // A count of 1 lets the first acquire through at once, and each release restores it for the next
  // pass.
  void* semaphore = SMSemaphoreCreate(nullptr, 1);
  check(semaphore != nullptr, "SMSemaphoreCreate");
  for (auto _ : state) {
    if (SMSemaphoreAcquireWait(semaphore, kForever) != 0) bench::setup_failed("SMSemaphoreAcquireWait");
    SMSemaphoreRelease(semaphore, 1, nullptr);
  }
  SMSemaphoreDestroy(semaphore);
}

// The System V semaphore the library's semaphores are built on, used directly.
void semaphore_sysv(benchmark::State& state) {
  // A private set is new on each call and outlives the process unless it is removed, which is what
  // IPC_RMID at the end is for.
  int id = ::semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  check(id >= 0, "semget");
  // The value must be 1 before the loop: with 0 the first semop would wait for a release that
  // nobody makes.
  check(::semctl(id, 0, SETVAL, 1) == 0, "semctl");
  // SEM_UNDO makes the kernel keep an adjustment for this process; +1 for the take and -1 for the
  // give cancel out after each round trip.
  struct sembuf take = {0, -1, SEM_UNDO};
  struct sembuf give = {0, 1, SEM_UNDO};
  for (auto _ : state) {
    if (::semop(id, &take, 1) != 0) bench::setup_failed("semop");
    ::semop(id, &give, 1);
  }
  ::semctl(id, 0, IPC_RMID);
}

const bool registered = [] {
  bench::add(bench::name("mutex_unnamed", "ktrbas", "roundtrip"), &mutex_ktrbas, nullptr);
  bench::add(bench::name("mutex_unnamed", "pthread", "roundtrip"), &mutex_pthread);
  bench::add(bench::name("mutex_named", "ktrbas", "roundtrip"), &mutex_ktrbas, "bench.mutex");
  // The same function is registered under several families, because the ratio script compares only
  // names that agree in family and case.
  bench::add(bench::name("mutex_named", "pthread_pshared", "roundtrip"), &mutex_pthread_shared);
  bench::add(bench::name("mutex_named", "fcntl", "roundtrip"), &filelock_fcntl);
  bench::add(bench::name("filelock", "ktrbas", "roundtrip"), &filelock_ktrbas);
  bench::add(bench::name("filelock", "fcntl", "roundtrip"), &filelock_fcntl);
  bench::add(bench::name("filelock", "pthread_pshared", "roundtrip"), &mutex_pthread_shared);
  bench::add(bench::name("semaphore", "ktrbas", "roundtrip"), &semaphore_ktrbas);
  bench::add(bench::name("semaphore", "sysv", "roundtrip"), &semaphore_sysv);
  bench::add(bench::name("semaphore", "pthread_pshared", "roundtrip"), &mutex_pthread_shared);
  return true;
}();

}  // namespace
