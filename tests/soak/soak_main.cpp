// ktrbas_soak: several worker processes and threads use named mutexes, file
// locks, both logs, one INI file, semaphores, events and shared memory at
// once, while some are killed with SIGKILL and started again; then it checks
// what they left. Exit code 0 when every check held.
#include <sched.h>
#include <sys/sem.h>
#include <unistd.h>

#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/eventlog/xmllog.h>
#include <ktrbas/ini/reader.h>
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sharedmem.h>
#include <ktrbas/support/sync.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "soak/soak_options.h"
#include "soak/soak_report.h"
#include "soak/soak_supervisor.h"
#include "soak/soak_worker.h"
#include "support/semaphore_record.h"
#include "testkit/eventlog_env.h"
#include "testkit/ipc_env.h"

int main(int argc, char** argv) {
  soak::Options options;
  if (!soak::parse_options(argc, argv, &options)) return 2;
  // The report line by line, also when stdout is a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!options.dir.empty()) ::setenv("TMPDIR", options.dir.c_str(), 1);
  // In an IPC namespace of its own the run sees every System V object and
  // nothing it makes outlives it; elsewhere its keys get a range of their own.
  const bool ownNamespace = !options.shared_ipc && ::unshare(CLONE_NEWIPC) == 0;

  auto env = std::make_unique<ktr::testkit::EventLogEnv>();
  const soak::Layout layout = soak::make_layout(env->scratch(""), options.procs, options.threads);
  const s32 keyBase = ownNamespace ? 0 : ktr::testkit::ipc_key_base_for_this_process();
  if (!ownNamespace) {
    if (!ktr::testkit::ipc_seed_registry(p_gIPCINIPathFileName, keyBase)) return 2;
    ktr::testkit::ipc_remove_key_range(keyBase);
  }

  soak::Board* board = soak::map_board();
  board->start_ns = soak::now_ns();
  void* pool = SMSemaphoreCreate(soak::kPoolSemaphore, soak::kPoolUnits);
  void* manual = SMEventCreate(soak::kManualEvent, TRUE, TRUE);
  void* automatic = SMEventCreate(soak::kAutoEvent, FALSE, FALSE);
  void* segment = SMSharedMemCreate(soak::kBoardSegment, 4096);
  if (pool == nullptr || manual == nullptr || automatic == nullptr || segment == nullptr) {
    std::fprintf(stderr, "soak: the shared objects cannot be made\n");
    return 2;
  }
  *static_cast<uint32_t*>(SMSharedMemGetAddressPtr(segment)) = soak::segment_magic();

  std::printf("soak: %d s, %d workers (%d killed at random) of %d threads, seed %u, %s, in %s\n", options.seconds,
              options.procs, options.victims, options.threads, options.seed,
              ownNamespace ? "own IPC namespace" : "shared IPC namespace", layout.root.c_str());
  std::fflush(stdout);

  soak::Ledger ledger;
  soak::Supervisor supervisor(options, layout, board, pool, manual);
  soak::RunRecord run = supervisor.run(&ledger);

  soak::EndState end;
  end.own_namespace = ownNamespace;
  end.pool_value = ::semctl(static_cast<ktr::SemaphoreRecord*>(pool)->setId, 0, GETVAL);
  bool passed = soak::check_and_report(options, layout, *board, run, &ledger, &end);

  SMSharedMemFree(segment);
  SMEventDestroy(automatic);
  SMEventDestroy(manual);
  SMSemaphoreDestroy(pool);
  if (!ownNamespace) ktr::testkit::ipc_remove_key_range(keyBase);
  if (options.keep) {
    std::printf("soak: the run's files stay in %s\n", layout.root.c_str());
    std::fflush(stdout);
    ::_exit(passed ? 0 : 1);
  }
  env.reset();
  return passed ? 0 : 1;
}
