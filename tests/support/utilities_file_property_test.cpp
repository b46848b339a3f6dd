/*
 * Checks the record that remembers a file's path and modification time and later tells whether
 * that time has changed. The tests set the times of files in a temporary directory outright, so
 * the results do not depend on the clock. A check that finds a different time also stores it,
 * which is why the order of the calls matters.
 */
#include <ktrbas/support/memory.h>
#include <ktrbas/support/utilities.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/alloc_fault.h"
#include "testkit/temp_dir.h"

namespace {

// Sets the file's modification time to seconds since 1970 (may be negative).
void set_modified(const std::string& path, time_t seconds) {
  // The first entry is the access time, the second the modification time; only the second matters
  // to the record.
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(UtilitiesFileProperty, AllocRecordsPathCopyAndTime) {
  ktr::testkit::TempDir dir;
  std::string path = dir.write("watched.ini", "a=1\n");
  set_modified(path, 1000000000);

  FileProp* record = FilePropAlloc(path.c_str());
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->pPathFileName, path.c_str());
  // Compares the pointers, not the text: the record holds a copy of its own and does not rely on
  // the caller's string.
  EXPECT_NE(record->pPathFileName, path.c_str());
  EXPECT_EQ(record->lastModifiedTime, 1000000000);
  FilePropFree(record);

  EXPECT_EQ(FilePropAlloc(nullptr), nullptr);
  // Without a file there is no time to record, so no record is made.
  EXPECT_EQ(FilePropAlloc(dir.file("absent.ini").c_str()), nullptr);
  FilePropFree(nullptr);
}

TEST(UtilitiesFileProperty, TimesBefore1970AreKeptSigned) {
  ktr::testkit::TempDir dir;
  std::string path = dir.write("old.ini", "");
  set_modified(path, -86400);
  FileProp* record = FilePropAlloc(path.c_str());
  ASSERT_NE(record, nullptr);
  // One day before 1970. Kept as an unsigned 32-bit number it would read 4294880896.
  EXPECT_EQ(record->lastModifiedTime, -86400);
  FilePropFree(record);
}

TEST(UtilitiesFileProperty, ReportsEachChangeOnce) {
  ktr::testkit::TempDir dir;
  std::string path = dir.write("watched.ini", "a=1\n");
  set_modified(path, 1000000000);
  FileProp* record = FilePropAlloc(path.c_str());
  ASSERT_NE(record, nullptr);

  EXPECT_EQ(FilePropIsModified(record), FALSE);
  ASSERT_TRUE(ktr::testkit::write_file(path, "a=2\n"));
  // Writing the file set its time to the present, so the wanted time has to be set after the
  // write.
  set_modified(path, 1000000001);  // rewritten a second later
  EXPECT_EQ(FilePropIsModified(record), TRUE);
  EXPECT_EQ(record->lastModifiedTime, 1000000001);
  EXPECT_EQ(FilePropIsModified(record), FALSE);

  set_modified(path, 999999999);  // any difference counts, earlier too
  EXPECT_EQ(FilePropIsModified(record), TRUE);

  // A file that went away is not reported, and the record keeps its time.
  ASSERT_EQ(unlink(path.c_str()), 0);
  // Keeping the old time matters for the file's return: 1000000005 is then compared with 999999999
  // and reported as a change.
  EXPECT_EQ(FilePropIsModified(record), FALSE);
  EXPECT_EQ(record->lastModifiedTime, 999999999);
  ASSERT_TRUE(ktr::testkit::write_file(path, "back"));
  set_modified(path, 1000000005);
  EXPECT_EQ(FilePropIsModified(record), TRUE);

  EXPECT_EQ(FilePropIsModified(nullptr), FALSE);
  FilePropFree(record);
}

TEST(UtilitiesFileProperty, FacadeForwards) {
  ktr::testkit::TempDir dir;
  std::string path = dir.write("facade.ini", "");
  set_modified(path, 500);
  FileProp* record = SMFilePropAlloc(path.c_str());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->lastModifiedTime, 500);
  // The time stored by the allocation is the starting point, so an untouched file is not reported
  // at the first check.
  EXPECT_EQ(SMFilePropIsModified(record), FALSE);
  set_modified(path, 501);
  EXPECT_EQ(SMFilePropIsModified(record), TRUE);
  SMFilePropFree(record);
  EXPECT_EQ(SMFilePropAlloc(nullptr), nullptr);
  EXPECT_EQ(SMFilePropIsModified(nullptr), FALSE);
  SMFilePropFree(nullptr);
}

TEST(UtilitiesFileProperty, OutOfMemoryGivesNullAndLeaksNothing) {
  ktr::testkit::TempDir dir;
  std::string path = dir.write("oom.ini", "");
  FileProp* record = nullptr;
  u32 allocations = ktr::test::sweep_allocation_failures(
      [&] {
        record = FilePropAlloc(path.c_str());
        // Frees the record only in the run where no failure was injected; in the others the
        // callback below expects null.
        if (!ktr::test::allocation_failure_delivered()) FilePropFree(record);
      },
      [&](u32 k) { EXPECT_EQ(record, nullptr) << "allocation " << k; });
  // Each of the two allocations was made to fail once before a run went through.
  EXPECT_EQ(allocations, 2u);
}

}  // namespace
