// Threads of the suite's services: POSIX threads on 128 KiB stacks.
#include <ktrbas/support/attach.h>
#include <ktrbas/support/memory.h>
#include <ktrbas/support/thread.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <new>

namespace {

// The record behind a thread handle. It has two owners, the handle and the
// running thread, so that a thread ended by OSThreadKill, or one that has not
// even been scheduled yet when its handle is released, never reads a freed
// record; whichever lets go last frees it.
struct ThreadRecord {
  OSThreadFunction function;
  void* argument;
  pthread_t thread;
  u32* exportContext;
  std::atomic<int> owners;
};

void release_owner(ThreadRecord* record) {
  if (record->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    SMFreeMem(record->exportContext);
    SMFreeMem(record);
  }
}

void release_from_thread(void* record) { release_owner(static_cast<ThreadRecord*>(record)); }

// Thread attributes with the layer's stack size; the system defaults (a null
// attribute set) when they cannot be prepared.
class ThreadAttributes {
 public:
  explicit ThreadAttributes(bool detached) {
    if (pthread_attr_init(&attributes_) != 0) return;
    initialized_ = true;
    bool ready = pthread_attr_setstacksize(&attributes_, KTR_THREAD_STACK_SIZE) == 0;
    if (ready && detached) ready = pthread_attr_setdetachstate(&attributes_, PTHREAD_CREATE_DETACHED) == 0;
    prepared_ = ready;
  }
  ~ThreadAttributes() {
    if (initialized_) pthread_attr_destroy(&attributes_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  const pthread_attr_t* get() const { return prepared_ ? &attributes_ : nullptr; }
  bool prepared() const { return prepared_; }

 private:
  pthread_attr_t attributes_;
  bool initialized_ = false;
  bool prepared_ = false;
};

}  // namespace

extern "C" {

void* OSThreadStub(void* record) {
  if (record == nullptr) return nullptr;
  auto* thread = static_cast<ThreadRecord*>(record);
  // Runs when the function returns and when the thread is cancelled.
  pthread_cleanup_push(release_from_thread, thread);
  u32 saved = 0;
  OSSetExportContext(&saved, thread->exportContext);
  thread->function(thread->argument);
  OSResetExportContext(&saved);
  pthread_cleanup_pop(1);
  return nullptr;
}

void* OSThreadStart(OSThreadFunction function, void* argument) {
  if (function == nullptr) return nullptr;
  auto* record = static_cast<ThreadRecord*>(SMAllocMem(sizeof(ThreadRecord)));
  if (record == nullptr) return nullptr;
  auto* context = static_cast<u32*>(SMAllocMem(sizeof(u32)));
  if (context == nullptr) {
    SMFreeMem(record);
    return nullptr;
  }
  record->function = function;
  record->argument = argument;
  record->exportContext = context;
  OSGetExportContext(context);
  new (&record->owners) std::atomic<int>(2);
  ThreadAttributes attributes(false);
  if (pthread_create(&record->thread, attributes.get(), OSThreadStub, record) != 0) {
    SMFreeMem(context);
    SMFreeMem(record);
    return nullptr;
  }
  return record;
}

s32 OSThreadStartAndRelease(OSThreadFunction function, void* argument) {
  if (function == nullptr) return KTR_BAD_ARGUMENT;
  ThreadAttributes attributes(true);
  pthread_t thread;
  if (pthread_create(&thread, attributes.get(), function, argument) != 0) return KTR_FAILED;
  // With the system defaults the thread starts joinable; nobody will join it.
  if (!attributes.prepared()) pthread_detach(thread);
  return KTR_SUCCESS;
}

s32 OSThreadStop(void* handle) {
  if (handle == nullptr) return KTR_BAD_ARGUMENT;
  auto* record = static_cast<ThreadRecord*>(handle);
  pthread_join(record->thread, nullptr);
  release_owner(record);
  return KTR_SUCCESS;
}

s32 OSThreadKill(void* handle) {
  if (handle == nullptr) return KTR_BAD_ARGUMENT;
  auto* record = static_cast<ThreadRecord*>(handle);
  // Cancellation ends this thread alone, at its next cancellation point; a
  // kill signal would end the whole process. Detached, the thread's own
  // resources go back to the system when it has ended.
  pthread_cancel(record->thread);
  pthread_detach(record->thread);
  release_owner(record);
  return KTR_SUCCESS;
}

u32 OSThreadGetID(void) { return static_cast<u32>(pthread_self()); }

s32 OSThreadYield(void) { return sched_yield(); }

}  // extern "C"
