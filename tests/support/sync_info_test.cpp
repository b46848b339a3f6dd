/*
 * Checks how a caller's name becomes the digest-based name of a sync record, and how the record is
 * allocated around it. The text is hashed to 32 hex digits, OSSyncInfoAlloc puts a prefix chosen
 * by kind in front, and mutex and file-lock names also get the IPC directory's path. That
 * directory comes from the global p_gIPCPathName, so it has to be set before those two kinds can
 * be named, and tests that set it by hand release it before they end.
 */
#include <ktrbas/support/memory.h>
#include <ktrbas/support/sync.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/alloc_fault.h"
#include "support/ipc_names.h"
#include "testkit/sync_ipc_dir.h"

namespace {

constexpr const char* kAbcDigits = "147A664A2CA9410911E61986D3F0D52A";

TEST(SyncDigestKey, DigitsOfTheNameAndItsTerminator) {
  struct Case {
    const char* text;
    const char* digits;
  };
  // MD5 of "abc\0" and of the single zero byte of "".
  for (Case c : {Case{"abc", kAbcDigits}, Case{"", "93B885ADFE0DA089CDF634904FD59F71"}}) {
    char buffer[40];
    std::memset(buffer, 'x', sizeof(buffer));
    // size goes in as the buffer's capacity, 40, and comes back as the bytes the key takes: 32
    // digits plus the terminator, 33.
    u32 size = sizeof(buffer);
    EXPECT_EQ(SUPTMiscGetUTF8MD5KeyFromStr(c.text, buffer, &size), KTR_SUCCESS);
    EXPECT_EQ(size, 33u);
    EXPECT_STREQ(buffer, c.digits);
    EXPECT_EQ(buffer[33], 'x');  // nothing written past the key
  }
}

TEST(SyncDigestKey, SmallBufferAndNullArguments) {
  char buffer[33] = "untouched";
  // A capacity of 32 would hold the digits but not the terminator, so it is refused like 0 and 1.
  // The refusal still reports the 33 bytes needed, which lets a caller retry with a buffer of that
  // size.
  for (u32 given : {0u, 1u, 32u}) {
    u32 size = given;
    EXPECT_EQ(SUPTMiscGetUTF8MD5KeyFromStr("abc", buffer, &size), KTR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 33u);
    EXPECT_STREQ(buffer, "untouched");
  }
  u32 size = 33;
  EXPECT_EQ(SUPTMiscGetUTF8MD5KeyFromStr(nullptr, buffer, &size), KTR_BAD_ARGUMENT);
  EXPECT_EQ(SUPTMiscGetUTF8MD5KeyFromStr("abc", nullptr, &size), KTR_BAD_ARGUMENT);
  EXPECT_EQ(SUPTMiscGetUTF8MD5KeyFromStr("abc", buffer, nullptr), KTR_BAD_ARGUMENT);
  EXPECT_EQ(size, 33u);
}

TEST(SyncInfoAlloc, DerivedNamesOfEveryKind) {
  ktr::testkit::SyncIpcDir dir;
  struct Case {
    u32 kind;
    std::string name;
  };
  const Case cases[] = {
      {OS_SYNC_KIND_MUTEX, dir.ipc() + "/.ktsupmtx" + kAbcDigits},
      {OS_SYNC_KIND_SEMAPHORE, std::string("ktsupsmp") + kAbcDigits},
      {OS_SYNC_KIND_SHARED_MEMORY, std::string("ktsupshm") + kAbcDigits},
      {OS_SYNC_KIND_EVENT, std::string("ktsupevt") + kAbcDigits},
      {OS_SYNC_KIND_RW_LOCK, std::string("ktsuprwl") + kAbcDigits},
      {OS_SYNC_KIND_FILE_LOCK, dir.ipc() + "/.ktsupflk" + kAbcDigits},
  };
  for (const Case& c : cases) {
    constexpr u32 kRecordSize = 20;
    auto* record = static_cast<OSSyncInfo*>(OSSyncInfoAlloc("abc", kRecordSize, c.kind));
    ASSERT_NE(record, nullptr) << c.kind;
    EXPECT_EQ(record->kind, c.kind);
    // The name lives in the same block, right behind the kind's fields.
    EXPECT_EQ(record->pName, reinterpret_cast<char*>(record) + kRecordSize);
    EXPECT_EQ(record->pName, c.name);
    // Frees the name too, since pName points into this block; the name must not be freed on its
    // own.
    SMFreeMem(record);
  }
}

TEST(SyncInfoAlloc, UnnamedEmptyAndUnknownKinds) {
  ktr::testkit::SyncIpcDir dir;
  // Unnamed: any kind, no name.
  auto* unnamed = static_cast<OSSyncInfo*>(OSSyncInfoAlloc(nullptr, 16, 99));
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->kind, 99u);
  EXPECT_EQ(unnamed->pName, nullptr);
  SMFreeMem(unnamed);

  // An empty name is not the same as no name: it is refused here, although the digest function
  // accepts an empty text.
  EXPECT_EQ(OSSyncInfoAlloc("", 16, OS_SYNC_KIND_MUTEX), nullptr);
  EXPECT_EQ(OSSyncInfoAlloc("", 16, OS_SYNC_KIND_EVENT), nullptr);
  // With a name the kind has to be a known one, because it selects the prefix; 99 passed above as
  // no name was to be built.
  for (u32 kind : {0u, 7u, 0xFFFFFFFFu}) EXPECT_EQ(OSSyncInfoAlloc("abc", 16, kind), nullptr) << kind;
  // The header itself must fit in the record.
  EXPECT_EQ(OSSyncInfoAlloc(nullptr, 4, OS_SYNC_KIND_MUTEX), nullptr);
  EXPECT_EQ(OSSyncInfoAlloc("abc", 7, OS_SYNC_KIND_EVENT), nullptr);
  // The record size plus the name must not wrap in 32 bits: 0xFFFFFFF0 plus 41 bytes of event name
  // (8 prefix, 32 digits, zero) would come out as 25, a tiny block for a huge record.
  EXPECT_EQ(OSSyncInfoAlloc("abc", 0xFFFFFFF0u, OS_SYNC_KIND_EVENT), nullptr);
}

TEST(SyncInfoAlloc, FileKindsNeedTheIpcDirectory) {
  // With no directory set, the kinds whose name is a path fail, while an event, whose name holds
  // no directory, is still allocated.
  ktr::ipc_names_clear();
  EXPECT_EQ(OSSyncInfoAlloc("abc", 16, OS_SYNC_KIND_MUTEX), nullptr);
  EXPECT_EQ(OSSyncInfoAlloc("abc", 16, OS_SYNC_KIND_FILE_LOCK), nullptr);
  void* event = OSSyncInfoAlloc("abc", 16, OS_SYNC_KIND_EVENT);
  EXPECT_NE(event, nullptr);
  SMFreeMem(event);
}

// The derived name with its terminator may take 256 bytes, not more. A file
// kind's name is the directory, "/.", 8 prefix bytes, 32 digits and a zero.
TEST(SyncInfoAlloc, DerivedNameLimit) {
  // 212 gives 255 bytes and 213 gives exactly 256, both allowed; 214 gives 257 and is refused, and
  // 400 is far beyond.
  for (size_t dirLength : {size_t{212}, size_t{213}, size_t{214}, size_t{400}}) {
    std::string vardata = "/" + std::string(dirLength - 6, 'v');  // + "/.ipc" gives dirLength
    ASSERT_TRUE(ktr::ipc_names_set(vardata.c_str()));
    ASSERT_EQ(std::strlen(p_gIPCPathName), dirLength);
    void* record = OSSyncInfoAlloc("abc", 16, OS_SYNC_KIND_MUTEX);
    if (dirLength + 2 + 8 + 32 + 1 <= 256) {
      ASSERT_NE(record, nullptr) << dirLength;
      EXPECT_EQ(std::strlen(static_cast<OSSyncInfo*>(record)->pName) + 1, dirLength + 43);
    } else {
      EXPECT_EQ(record, nullptr) << dirLength;
    }
    SMFreeMem(record);
  }
  ktr::ipc_names_clear();
}

TEST(SyncInfoAlloc, OutOfMemory) {
  ktr::testkit::SyncIpcDir dir;
  for (const char* name : {static_cast<const char*>(nullptr), "abc"}) {
    u32 allocations = ktr::test::sweep_allocation_failures(
        [name] {
          void* record = OSSyncInfoAlloc(name, 16, OS_SYNC_KIND_MUTEX);
          if (ktr::test::allocation_failure_delivered()) {
            EXPECT_EQ(record, nullptr);
          }
          SMFreeMem(record);
        },
        [](u32) {});
    // The count is the same with and without a name: the name shares the record's block, and
    // hashing it takes no allocation of its own.
    EXPECT_EQ(allocations, 1u);
  }
}

TEST(SyncIpcNames, BuiltFromTheVariableDataDirectory) {
  ASSERT_TRUE(ktr::ipc_names_set("/var/lib/suite"));
  EXPECT_STREQ(p_gIPCPathName, "/var/lib/suite/.ipc");
  EXPECT_STREQ(p_gIPCINIPathFileName, "/var/lib/suite/.ipc/.lxsuptIPCini");
  EXPECT_STREQ(p_gIPCINISemLockName, "/var/lib/suite/.ipc/.lxsuptIPCiniSem");
  // Setting again replaces the names (the sanitizer build sees no leak).
  ASSERT_TRUE(ktr::ipc_names_set("/x"));
  EXPECT_STREQ(p_gIPCPathName, "/x/.ipc");
  EXPECT_EQ(SUPTIPCDetach(), TRUE);
  EXPECT_EQ(p_gIPCPathName, nullptr);
  EXPECT_EQ(p_gIPCINIPathFileName, nullptr);
  EXPECT_EQ(p_gIPCINISemLockName, nullptr);
  ASSERT_TRUE(ktr::ipc_names_set("/x"));
  OSSyncInfoDetach();
  EXPECT_EQ(p_gIPCPathName, nullptr);
}

TEST(SyncIpcNames, OutOfMemoryLeavesAllThreeUnset) {
  // A failing run must undo the names already built: if the third allocation fails, the first two
  // names have to be released and reset to null.
  u32 allocations = ktr::test::sweep_allocation_failures(
      [] {
        bool set = ktr::ipc_names_set("/var/lib/suite");
        if (ktr::test::allocation_failure_delivered()) {
          EXPECT_FALSE(set);
          EXPECT_EQ(p_gIPCPathName, nullptr);
          EXPECT_EQ(p_gIPCINIPathFileName, nullptr);
          EXPECT_EQ(p_gIPCINISemLockName, nullptr);
        }
        ktr::ipc_names_clear();
      },
      [](u32) {});
  EXPECT_EQ(allocations, 3u);
}

}  // namespace
