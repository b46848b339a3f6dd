// The plain library level, on the driver access stand-in built by the tests.
#include <ktrbas/support/library.h>
#include <ktrbas/support/memory.h>

#include <gtest/gtest.h>

#include <string>

#include "support/alloc_fault.h"

namespace {

const std::string kFull = std::string(KTDIOM_VARIANTS_DIR) + "/ktdiom_full/libktdiom.so";
const std::string kNoIoControl = std::string(KTDIOM_VARIANTS_DIR) + "/ktdiom_no_io_control/libktdiom.so";

struct Facade {
  const char* name;
  void* (*load)(const astring*);
  void* (*link)(void*, const astring*);
  s32 (*unlink)(void*, const astring*);
  s32 (*unload)(void*);
};

const Facade kLevels[] = {
    {"OS", OSLibLoad, OSLibLinkToExportFN, OSLibUnLinkFromExportFN, OSLibUnLoad},
    {"SM", SMLibLoad, SMLibLinkToExportFN, SMLibUnLinkFromExportFN, SMLibUnLoad},
};

TEST(KernelDriverLibraryLoader, LoadLinkUnlinkUnload) {
  for (const auto& level : kLevels) {
    SCOPED_TRACE(level.name);
    void* library = level.load(kFull.c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_NE(level.link(library, "QIMDeviceOpen"), nullptr);
    EXPECT_NE(level.link(library, "QIMDeviceIoControl"), nullptr);
    EXPECT_EQ(level.link(library, "NoSuchFunction"), nullptr);
    EXPECT_EQ(level.link(library, nullptr), nullptr);
    EXPECT_EQ(level.link(nullptr, "QIMDeviceOpen"), nullptr);
    EXPECT_EQ(level.unlink(library, "QIMDeviceOpen"), 0);
    // Unlink and unload report a null argument as 271, while link can only answer null, just as it
    // does for an unknown name.
    EXPECT_EQ(level.unlink(library, nullptr), 271);
    EXPECT_EQ(level.unlink(nullptr, "QIMDeviceOpen"), 271);
    EXPECT_EQ(level.unload(library), 0);
    EXPECT_EQ(level.unload(nullptr), 271);

    // A missing export does not stop the load; it shows only when that name is linked.
    void* partial = level.load(kNoIoControl.c_str());
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(level.link(partial, "QIMDeviceIoControl"), nullptr);
    EXPECT_NE(level.link(partial, "QIMDeviceClose"), nullptr);
    EXPECT_EQ(level.unload(partial), 0);
  }
}

TEST(KernelDriverLibraryLoader, NamesThatDoNotLoad) {
  EXPECT_EQ(OSLibLoad(nullptr), nullptr);
  EXPECT_EQ(OSLibLoad("libktrbas-test-no-such-library.so"), nullptr);
  EXPECT_EQ(SMLibLoad("/nonexistent/folder/libx.so"), nullptr);
}

TEST(KernelDriverLibraryLoader, HandleOfAnotherKindIsRefusedAndFreed) {
  // A block that is not a library handle: its kind word is not 0.
  auto* other = static_cast<u32*>(SMAllocMem(16));
  ASSERT_NE(other, nullptr);
  other[0] = 1;
  other[1] = 0;
  other[2] = 0;
  EXPECT_EQ(OSLibLinkToExportFN(other, "QIMDeviceOpen"), nullptr);
  // A handle of the wrong kind gives 257, distinct from 271 for null. Link and unlink must leave
  // the block allocated, since it is used again below.
  EXPECT_EQ(OSLibUnLinkFromExportFN(other, "QIMDeviceOpen"), 257);
  // The block is gone despite the error result, so it must not be touched or freed afterwards.
  EXPECT_EQ(OSLibUnLoad(other), 257);  // freed: the leak check would see it otherwise
}

TEST(KernelDriverLibraryLoader, LoadWithoutMemoryGivesNull) {
  u32 allocations = ktr::test::sweep_allocation_failures(
      [] {
        void* library = OSLibLoad(kFull.c_str());
        // The load may have been made to fail, and then there is nothing to unload.
        if (library != nullptr) OSLibUnLoad(library);
      },
      [](u32) {});
  // Loading makes a single allocation, so failing the first one below covers its whole
  // out-of-memory path.
  EXPECT_EQ(allocations, 1u);
  ktr::test::fail_nth_allocation(1);
  EXPECT_EQ(OSLibLoad(kFull.c_str()), nullptr);
  EXPECT_TRUE(ktr::test::allocation_failure_delivered());
  ktr::test::fail_nth_allocation(0);
}

}  // namespace
