// A private setting for tests of System V semaphores, events and shared
// memory: an IPC directory with its key registry and file locks, keys that
// no other process on the machine hands out, and a record of every set and
// segment the test and its children make, all of which are removed when the
// setting ends, whether the test passed or not.
#pragma once

#include <sys/sem.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include <ktrbas/types.h>

#include "testkit/ini_env.h"

namespace ktr::testkit {

class IpcEnv {
 public:
  IpcEnv();   // seeds the registry so that its keys start at key_base() + 1
  ~IpcEnv();  // remove_all()
  IpcEnv(const IpcEnv&) = delete;
  IpcEnv& operator=(const IpcEnv&) = delete;

  // Records the sets and segment of a semaphore, event or shared memory
  // handle (NULL is ignored) and returns the handle. Children record too:
  // the record is a file, so a killed child's objects are still removed.
  void* track(void* handle) const;
  void track_semaphore_set(s32 id) const;
  void track_segment(s32 id) const;

  // Removes every recorded set and segment, and every set and segment whose
  // key the registry has handed out.
  void remove_all() const;

  // The numeric key of the object of the kind prefix ("ktsupsmp",
  // "ktsupevt", "ktsupshm") named name, from the registry; 0 on failure.
  static s32 key_of(const char* prefix, const char* name);
  // Above every key of this process's registry, below every other
  // process's.
  s32 key_base() const { return base_; }
  // The recorded sets and segments: "sem ID" and "shm ID" lines.
  std::vector<std::string> recorded() const;
  // The keys the registry has handed out so far.
  std::vector<s32> registry_keys() const;

  const IniEnv& ini() const { return ini_; }

 private:
  IniEnv ini_;
  s32 base_;
  std::string ledger_;
};

// The range of keys of this process: above every key of its registry,
// below every other process's, so that test processes running at once never
// meet on a System V key.
s32 ipc_key_base_for_this_process();
// Writes a registry whose next key is base + 1.
bool ipc_seed_registry(const std::string& path, s32 base);
// Removes every set and segment with a key of the range above base: what a
// killed test process left behind.
void ipc_remove_key_range(s32 base);

// In a forked child that uses the key registry: a file-lock table of its own.
void ipc_child_setup();

// The value of the first semaphore of set id, or -1.
int ipc_semaphore_value(s32 id);
// The status of semaphore set id; false when it cannot be read.
bool ipc_semaphore_status(s32 id, struct semid_ds* status);
// The permission bits of semaphore set id, or 07777 when it cannot be read.
mode_t ipc_semaphore_mode(s32 id);
// Whether a semaphore set or a segment with the key exists.
bool ipc_semaphore_key_exists(s32 key);
bool ipc_segment_key_exists(s32 key);

// Runs body in a forked child with an IPC namespace of its own, where
// nothing the child makes outlives it: body's result, or kIpcNoNamespace
// when the machine does not allow a private IPC namespace.
inline constexpr int kIpcNoNamespace = 77;
int ipc_in_fresh_namespace(const std::function<int()>& body);
// The semaphore sets ("sem") or segments ("shm") of the caller's IPC
// namespace.
int ipc_objects_in_namespace(const char* kind);

// Semaphore sets and segments as "ipcs" lists them: one "sem KEY ID" or
// "shm KEY ID" line per object, KEY in the tool's hexadecimal form.
std::vector<std::string> ipc_listing();
// "0x" and eight hexadecimal digits, as "ipcs" shows a key.
std::string ipc_key_text(s32 key);

}  // namespace ktr::testkit
