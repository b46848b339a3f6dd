/*
 * Gives a test process its own block of System V keys and removes the kernel objects made with
 * them. The constructor seeds the registry file and clears the key block; tests then pass handles
 * through track(), which appends set and segment ids to a ledger file; the destructor reads the
 * ledger and the registry back and removes what they name. Because the ledger is on disk rather
 * than in memory, lines appended by forked children are visible to the parent.
 */
#include "testkit/ipc_env.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <ktrbas/support/key_registry.h>
#include <ktrbas/support/sync.h>

#include "support/semaphore_record.h"
#include "support/shared_memory_record.h"
#include "testkit/child_process.h"
#include "testkit/sync_ipc_dir.h"

namespace ktr::testkit {

namespace {

constexpr char kNumericSection[] = "[Unique Numeric Value Key Section]";

void remove_set(int id) { ::semctl(id, 0, IPC_RMID); }
void remove_segment(int id) { ::shmctl(id, IPC_RMID, nullptr); }

// Bases start at 0x10000000 and step by 1024 per slot. The last slot, 0x2FFFF, starts at
// 0x1BFFFC00, so keys stay positive in an s32.
constexpr s32 kFirstBase = 0x10000000;
constexpr s32 kKeysPerProcess = 1024;
constexpr s32 kSlots = 0x30000;

// Aborts on failure, since remove_all() could otherwise miss the object the line was to name.
void append_line(const std::string& path, const std::string& line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  std::string text = line + "\n";
  // One write per line: children append at the same time.
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  ::close(fd);
}

std::string run_command(const char* command) {
  std::string out;
  if (FILE* pipe = ::popen(command, "r")) {
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) out.append(chunk, got);
    ::pclose(pipe);
  }
  return out;
}

}  // namespace

// Test processes on one machine share one kernel but each has a registry of
// its own; without distinct ranges two of them would hand out 300001 alike.
s32 ipc_key_base_for_this_process() {
  // Process 5000 gets 268435456 + 5000 * 1024 = 273555456.
  return kFirstBase + static_cast<s32>(::getpid() % kSlots) * kKeysPerProcess;
}

bool ipc_seed_registry(const std::string& path, s32 base) {
  std::ostringstream seed;
  seed << "[Unique String Name Key Section]\n\n" << kNumericSection << "\n" << base << "=ktr-test-key-base\n";
  return write_file(path, seed.str());
}

// A test process killed before its teardown leaves its objects behind; a
// later process with the same range clears them before it starts.
void ipc_remove_key_range(s32 base) {
  // The base itself is skipped: the seed line in the registry takes that number.
  for (s32 key = base + 1; key < base + kKeysPerProcess; ++key) {
    // Without IPC_CREAT these calls look up and do not create, and a count or size of 0 matches an
    // existing object of any size.
    int set = ::semget(static_cast<key_t>(key), 0, 0);
    if (set >= 0) remove_set(set);
    int segment = ::shmget(static_cast<key_t>(key), 0, 0);
    if (segment >= 0) remove_segment(segment);
  }
}

// ini_ is declared before ledger_, so it is constructed by the time the ledger's path is taken
// from it. The registry has to be seeded before the first key is requested from it.
IpcEnv::IpcEnv() : base_(ipc_key_base_for_this_process()), ledger_(ini_.dir().file("ipc-objects")) {
  if (!ipc_seed_registry(p_gIPCINIPathFileName, base_)) std::abort();
  ipc_remove_key_range(base_);
}

// The members are still alive here, so the ledger and registry files can be read before their
// folder goes.
IpcEnv::~IpcEnv() { remove_all(); }

void* IpcEnv::track(void* handle) const {
  auto* header = static_cast<OSSyncInfo*>(handle);
  if (header == nullptr) return handle;
  // The kind in the common header decides which record type the handle may be cast to; a handle of
  // another kind is returned unrecorded.
  if (header->kind == OS_SYNC_KIND_SEMAPHORE || header->kind == OS_SYNC_KIND_EVENT) {
    track_semaphore_set(static_cast<ktr::SemaphoreRecord*>(handle)->setId);
  } else if (header->kind == OS_SYNC_KIND_SHARED_MEMORY) {
    // Shared memory owns two kernel objects, a guard semaphore set and the segment, and each needs
    // its own ledger line.
    auto* record = static_cast<ktr::SharedMemoryRecord*>(handle);
    track_semaphore_set(record->guardId);
    track_segment(record->segmentId);
  }
  return handle;
}

void IpcEnv::track_semaphore_set(s32 id) const {
  if (id > 0) append_line(ledger_, "sem " + std::to_string(id));
}

void IpcEnv::track_segment(s32 id) const {
  if (id >= 0) append_line(ledger_, "shm " + std::to_string(id));
}

std::vector<std::string> IpcEnv::recorded() const {
  std::vector<std::string> lines;
  std::ifstream ledger(ledger_);
  std::string line;
  while (std::getline(ledger, line)) lines.push_back(line);
  return lines;
}

// The ledger finds objects by id and the registry finds them by key, so an object made just before
// its process died, and not yet tracked, is still reached. Objects removed in the first pass are
// no longer found by key in the second.
void IpcEnv::remove_all() const {
  for (const std::string& line : recorded()) {
    std::istringstream fields(line);
    std::string kind;
    int id;
    if (!(fields >> kind >> id)) continue;
    if (kind == "sem") remove_set(id);
    if (kind == "shm") remove_segment(id);
  }
  for (s32 key : registry_keys()) {
    int set = ::semget(static_cast<key_t>(key), 0, 0);
    if (set >= 0) remove_set(set);
    int segment = ::shmget(static_cast<key_t>(key), 0, 0);
    if (segment >= 0) remove_segment(segment);
  }
}

s32 IpcEnv::key_of(const char* prefix, const char* name) {
  std::string keyString = std::string(prefix) + digest_digits(name);
  return static_cast<s32>(GetUniqueKeyFromStr(keyString.c_str()));
}

std::vector<s32> IpcEnv::registry_keys() const {
  std::vector<s32> keys;
  std::ifstream in(p_gIPCINIPathFileName != nullptr ? p_gIPCINIPathFileName : "");
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      // Any other heading switches this off, so entries of the string name section are not taken
      // for keys.
      inside = line == kNumericSection;
      continue;
    }
    size_t eq = line.find('=');
    if (!inside || eq == std::string::npos) continue;
    char* end = nullptr;
    long key = std::strtol(line.c_str(), &end, 10);
    // The number must run right up to the '='. With base 273555456, "273555457=name" is kept,
    // "12x=name" is dropped because parsing stops at the x, and the seed line is dropped because
    // its key equals the base.
    if (end == line.c_str() + eq && key > base_) keys.push_back(static_cast<s32>(key));
  }
  return keys;
}

void ipc_child_setup() { ini_fresh_locks_in_child(); }

int ipc_semaphore_value(s32 id) { return ::semctl(id, 0, GETVAL); }

bool ipc_semaphore_status(s32 id, struct semid_ds* status) {
  // On Linux the caller has to define the union that semctl takes as its fourth argument.
  union {
    int val;
    struct semid_ds* buf;
  } argument;
  argument.buf = status;
  return ::semctl(id, 0, IPC_STAT, argument) == 0;
}

mode_t ipc_semaphore_mode(s32 id) {
  struct semid_ds status{};
  // A real result is masked to 0777, so 07777 cannot be mistaken for one.
  if (!ipc_semaphore_status(id, &status)) return 07777;
  return status.sem_perm.mode & 0777;
}

bool ipc_semaphore_key_exists(s32 key) { return ::semget(static_cast<key_t>(key), 0, 0) >= 0; }

bool ipc_segment_key_exists(s32 key) { return ::shmget(static_cast<key_t>(key), 0, 0) >= 0; }

int ipc_in_fresh_namespace(const std::function<int()>& body) {
  return run_in_child([&body] {
    // This must precede body, so that what body makes belongs to the child's namespace and goes
    // away with it.
    if (::unshare(CLONE_NEWIPC) != 0) return kIpcNoNamespace;
    return body();
  });
}

int ipc_objects_in_namespace(const char* kind) {
  std::ifstream in(std::string("/proc/sysvipc/") + kind);
  std::string line;
  // Starting at -1 makes the heading count as nothing: a heading and two objects give 2. A file
  // that cannot be opened leaves -1.
  int objects = -1;  // the heading line
  while (std::getline(in, line)) ++objects;
  return objects;
}

std::vector<std::string> ipc_listing() {
  std::vector<std::string> objects;
  for (const char* kind : {"sem", "shm"}) {
    // The second letter tells "sem" from "shm".
    std::string command = std::string("ipcs ") + (kind[1] == 'e' ? "-s" : "-m") + " 2>/dev/null";
    std::istringstream in(run_command(command.c_str()));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string key, id;
      // Headings and blank lines fall out here, as their first field does not begin with "0x".
      if (fields >> key >> id && key.rfind("0x", 0) == 0) objects.push_back(std::string(kind) + " " + key + " " + id);
    }
  }
  return objects;
}

std::string ipc_key_text(s32 key) {
  // The text takes 10 characters and a terminator; 300001 becomes "0x000493e1".
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned>(key));
  return text;
}

}  // namespace ktr::testkit
