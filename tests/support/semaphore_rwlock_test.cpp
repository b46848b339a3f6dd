// Read/write lock records: named placeholders of the caller's size.
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sync.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testkit/sync_ipc_dir.h"

namespace {

// Checks the memory layout and lifetime of read/write lock records, which the caller sizes and
// which begin with an OSSyncInfo header. A named record has its key string placed behind the
// caller's bytes, while an unnamed one has a null pName. Creation refuses sizes below the header
// and empty names, and destroy acts by the record's kind.
class ReadWriteLockRecord : public ::testing::Test {
 protected:
  ktr::testkit::SyncIpcDir dir_;
};

TEST_F(ReadWriteLockRecord, NamedRecordCarriesTheKeyStringBehindTheCallersFields) {
  constexpr u32 kSize = 40;
  auto* record = static_cast<OSSyncInfo*>(OSRWLCreate("abc", kSize));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->kind, static_cast<u32>(OS_SYNC_KIND_RW_LOCK));
  EXPECT_STREQ(record->pName, "ktsuprwl147A664A2CA9410911E61986D3F0D52A");
  // With a size of 40 the string starts at byte 40, so filling bytes up to 39 leaves it whole.
  EXPECT_EQ(record->pName, reinterpret_cast<char*>(record) + kSize);
  // The caller's fields are its own to use.
  std::memset(reinterpret_cast<char*>(record) + sizeof(OSSyncInfo), 0x5A, kSize - sizeof(OSSyncInfo));
  OSRWLDestroy(record);
}

TEST_F(ReadWriteLockRecord, SizesAndNames) {
  struct Case {
    const char* name;
    u32 size;
    bool made;
  };
  const Case cases[] = {
      {nullptr, sizeof(OSSyncInfo), true},
      {nullptr, sizeof(OSSyncInfo) - 1, false},  // the header must fit
      {"rw", sizeof(OSSyncInfo), true},
      {"", 64, false},
  };
  for (const Case& c : cases) {
    auto* record = static_cast<OSSyncInfo*>(OSRWLCreate(c.name, c.size));
    EXPECT_EQ(record != nullptr, c.made) << (c.name ? c.name : "(unnamed)") << " " << c.size;
    if (record != nullptr) {
      EXPECT_EQ(record->kind, static_cast<u32>(OS_SYNC_KIND_RW_LOCK));
      if (c.name == nullptr) {
        EXPECT_EQ(record->pName, nullptr);
      }
      OSRWLDestroy(record);
    }
  }
}

TEST_F(ReadWriteLockRecord, DestroyIgnoresOtherKinds) {
  void* mutex = OSMutexCreate(nullptr, 0);
  ASSERT_NE(mutex, nullptr);
  // The mutex must survive this call, which the lock and unlock below then prove.
  OSRWLDestroy(mutex);
  OSRWLDestroy(nullptr);
  EXPECT_EQ(OSMutexLock(mutex, 0), KTR_SUCCESS);  // still a working mutex
  EXPECT_EQ(OSMutexUnLock(mutex), KTR_SUCCESS);
  OSMutexDestroy(mutex);
}

}  // namespace
