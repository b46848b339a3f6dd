// The IPC directory, shared with the suite's other accounts (mode 1777 here):
// what such an account plants at the predictable names of the lock files,
// the mutex files and the key registry neither redirects a root process into
// another file, nor changes that file's mode, nor hangs the process.
#include <ktrbas/support/filelock.h>
#include <ktrbas/support/key_registry.h>
#include <ktrbas/support/sync.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "testkit/ini_env.h"
#include "testkit/planted_names.h"
#include "testkit/sync_ipc_dir.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::BoundedCall;
using ktr::testkit::call_bounded;
using ktr::testkit::digest_digits;
using ktr::testkit::file_state;
using ktr::testkit::FileState;
using ktr::testkit::Plant;

enum class Object { kExclusiveLock, kSharedLock, kNamedMutex, kKeyRegistry };

const char* object_name(Object what) {
  switch (what) {
    case Object::kExclusiveLock: return "exclusive file lock";
    case Object::kSharedLock: return "shared file lock";
    case Object::kNamedMutex: return "named mutex";
    case Object::kKeyRegistry: return "key registry";
  }
  return "?";
}

class IpcPlantedNames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the library runs as root, the planter as nobody";
    ASSERT_TRUE(ktr::testkit::share_folder(ipc(), ktr::testkit::SharedFolder::kSticky));
    ASSERT_TRUE(ktr::testkit::open_way_to(ipc() + "/x"));
  }
  const std::string& ipc() const { return env_.ipc().ipc(); }
  // The file a name's lock or mutex lives in.
  std::string file_of(const char* prefix, const std::string& name) const {
    return ipc() + "/." + prefix + digest_digits(name.c_str());
  }
  std::string protected_path() const { return env_.path("guarded.ini"); }

  // The object's file, and the call that uses it: its status (a handle
  // counts 0 when made, -1 when not; the registry's key is the status).
  std::string planted_at(Object what) const {
    switch (what) {
      case Object::kExclusiveLock:
      case Object::kSharedLock: return file_of("ktsupflk", protected_path());
      case Object::kNamedMutex: return file_of("ktsupmtx", "planted mutex");
      case Object::kKeyRegistry: return p_gIPCINIPathFileName;
    }
    return "";
  }
  s32 use(Object what) const {
    switch (what) {
      case Object::kExclusiveLock:
      case Object::kSharedLock: {
        void* lock = SUPTMiscFileLockCreate(protected_path().c_str());
        if (lock == nullptr) return KTR_OUT_OF_MEMORY;
        const s32 status = SUPTMiscFileLock(lock, what == Object::kSharedLock ? 1 : 2, TRUE);
        if (status == KTR_SUCCESS) SUPTMiscFileUnLock(lock);
        return status;
      }
      case Object::kNamedMutex: {
        void* mutex = OSMutexCreate("planted mutex", 0xFFFFFFFFu);
        OSMutexDestroy(mutex);
        return mutex != nullptr ? KTR_SUCCESS : KTR_FAILED;
      }
      case Object::kKeyRegistry: return static_cast<s32>(GetUniqueKeyFromStr("ktsupsmpPLANTED"));
    }
    return KTR_FAILED;
  }

  ktr::testkit::IniEnv env_;
  ktr::testkit::RootOnlyFile secret_;
  ktr::testkit::TempDir rootOnly_;  // where a dangling link points
};

// Every plant fails the object cleanly: -1 for the lock and the mutex (the
// status for a lock file that cannot be opened, not 270: access was not what
// refused it), key 0 for the registry.
TEST_F(IpcPlantedNames, APlantedNameIsRefusedAndItsTargetLeftAlone) {
  const Plant plants[] = {Plant::kLink, Plant::kDanglingLink, Plant::kHardLink, Plant::kFifo};
  const Object objects[] = {Object::kExclusiveLock, Object::kSharedLock, Object::kNamedMutex, Object::kKeyRegistry};
  for (Object object : objects) {
    for (Plant what : plants) {
      SCOPED_TRACE(std::string(ktr::testkit::plant_name(what)) + " at the " + object_name(object));
      const std::string planted = planted_at(object);
      const std::string dangling = rootOnly_.file("made-by-root");
      ASSERT_TRUE(ktr::testkit::plant(what, planted, what == Plant::kDanglingLink ? dangling : secret_.path()));
      const FileState target = file_state(secret_.path());
      const FileState plantedBefore = file_state(planted);

      const BoundedCall call = call_bounded([&] { return use(object); });
      ASSERT_TRUE(call.returned) << call;
      EXPECT_EQ(call.status, object == Object::kKeyRegistry ? 0 : KTR_FAILED);
      EXPECT_EQ(file_state(secret_.path()), target);
      EXPECT_EQ(file_state(planted), plantedBefore);
      EXPECT_FALSE(ktr::testkit::file_exists(dangling));
      ::unlink(planted.c_str());
    }
  }
}

// Lock and mutex files are shared by the suite's accounts: one that another
// account made serves a root process too, and keeps the mode its owner gave
// it (the mirroring of the protected file's mode is the owner's to do).
TEST_F(IpcPlantedNames, AnotherAccountsLockFileServesButKeepsItsMode) {
  for (Object object : {Object::kExclusiveLock, Object::kSharedLock, Object::kNamedMutex}) {
    SCOPED_TRACE(object_name(object));
    const std::string file = planted_at(object);
    ASSERT_EQ(ktr::testkit::as_nobody([&] {
                const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                return fd >= 0 && ::fchmod(fd, 0600) == 0 && ::close(fd) == 0 ? 0 : 1;
              }),
              0);
    const FileState before = file_state(file);
    const BoundedCall call = call_bounded([&] { return use(object); });
    ASSERT_TRUE(call.returned) << call;
    EXPECT_EQ(call.status, KTR_SUCCESS);
    EXPECT_EQ(file_state(file), before);  // not 0644, the missing protected file's
    ::unlink(file.c_str());
  }
  // The process's own lock file is still given the protected file's mode.
  const BoundedCall call = call_bounded([&] { return use(Object::kExclusiveLock); });
  ASSERT_TRUE(call.returned) << call;
  EXPECT_EQ(call.status, KTR_SUCCESS);
  EXPECT_EQ(file_state(planted_at(Object::kExclusiveLock)).mode & 07777, 0644u);
}

}  // namespace
