// Reading values and lists by path: locking, the backup recovery, defaults.
#include <ktrbas/ini/reader.h>
#include <ktrbas/support/filelock.h>
#include <ktrbas/support/memory.h>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testkit/child_process.h"
#include "testkit/ini_env.h"
#include "testkit/sync_signal.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::IniEnv;
using ktr::testkit::read_file;
using ktr::testkit::write_file;

// Checks the reads by path against real files: single values, lists, heap copies, enumerations and
// reads chosen by a type code. A test writes its file through the fixture, calls the reader and
// compares status, size and buffer. The statuses show the order of a string read: first the lock,
// then the file, then section and key. A failure at the lock or at the file leaves buffer and size
// alone, while a missing section or key brings in the caller's default.
class IniReader : public ::testing::Test {
 protected:
  // Uses EXPECT because the ASSERT macros need a function returning void. After a failed write the
  // path still comes back, and the read that follows fails as well.
  std::string file(const std::string& content, const char* name = "read.ini") {
    std::string path = env_.path(name);
    EXPECT_TRUE(write_file(path, content));
    return path;
  }
  IniEnv env_;
};

TEST_F(IniReader, ReadsAValue) {
  std::string path = file("[S]\nk = v\n");
  char buffer[16];
  u32 size = sizeof buffer;
  // The key is asked for with its trailing blank, since the text up to the equals sign is the key.
  // The value keeps its leading blank, so the size is 2 characters plus the terminator.
  ASSERT_EQ(ReadINIFileValue_astring("S", "k ", buffer, &size, nullptr, 0, path.c_str(), TRUE), KTR_SUCCESS);
  EXPECT_STREQ(buffer, " v");
  EXPECT_EQ(size, 3u);
}

TEST_F(IniReader, ListsKeysWithoutKeyAndSectionsWithoutSection) {
  std::string path = file("[A]\na=1\nbc=2\n[B]\n[A]\n");
  char buffer[32];
  u32 size = sizeof buffer;
  ASSERT_EQ(ReadINIFileValue_astring("A", nullptr, buffer, &size, "zz", 3, path.c_str(), TRUE), KTR_SUCCESS);
  // Each name carries its own terminator and one more ends the list: 2 + 3 + 1 = 6 bytes.
  EXPECT_EQ(std::string(buffer, size), std::string("a\0bc\0\0", 6));
  size = sizeof buffer;
  ASSERT_EQ(ReadINIFileValue_astring(nullptr, nullptr, buffer, &size, nullptr, 0, path.c_str(), TRUE), KTR_SUCCESS);
  EXPECT_EQ(std::string(buffer, size), std::string("A\0B\0A\0\0", 7));
  // A list that fails gets no default.
  size = sizeof buffer;
  EXPECT_EQ(ReadINIFileValue_astring("B", nullptr, buffer, &size, "zz", 3, path.c_str(), TRUE), 263);
  EXPECT_EQ(size, sizeof buffer);
  // The buffer still began with the "A" of the section list, so this zero shows that a failed list
  // empties it.
  EXPECT_EQ(buffer[0], '\0');
}

// One read with a default. size is the capacity passed in and sizeAfter what comes back; the
// length of bufferAfter sets how many bytes are compared.
struct DefaultCase {
  const char* name;
  const char* section;
  const char* key;
  u32 size;
  const char* defaultValue;
  u32 defaultSize;
  s32 status;
  u32 sizeAfter;
  std::string bufferAfter;
};

TEST_F(IniReader, DefaultsReplaceValuesThatCannotBeHad) {
  std::string path = file("[S]\nk=abcdef\n");
  // A default is cut to the capacity and still terminated: "abc" in 2 bytes becomes "a" and a
  // zero. The status keeps telling why the value was missing, 263 for the key and 262 for the
  // section. A value that exists but does not fit gets no default; "abcdef" reports 6 + 1 = 7
  // bytes instead.
  for (const DefaultCase& c : {
           DefaultCase{"cut_to_buffer", "S", "x", 2, "abc", 4, 263, 2, std::string("a\0", 2)},
           DefaultCase{"whole", "S", "x", 8, "abc", 4, 263, 4, std::string("abc\0", 4)},
           DefaultCase{"missing_section", "T", "k", 8, "abc", 4, 262, 4, std::string("abc\0", 4)},
           DefaultCase{"none_empties", "S", "x", 8, nullptr, 0, 263, 0, std::string("\0", 1)},
           DefaultCase{"zero_size_default_empties", "S", "x", 8, "abc", 0, 263, 0, std::string("\0", 1)},
           DefaultCase{"too_small_keeps_needed_size", "S", "k", 4, "abc", 4, 16, 7, "ZZZZ"},
       }) {
    char buffer[8];
    // The filler makes bytes the reader never wrote visible, as the "ZZZZ" of the last case
    // expects.
    std::memset(buffer, 'Z', sizeof buffer);
    u32 size = c.size;
    EXPECT_EQ(ReadINIFileValue_astring(c.section, c.key, buffer, &size, c.defaultValue, c.defaultSize, path.c_str(),
                                       TRUE),
              c.status)
        << c.name;
    EXPECT_EQ(size, c.sizeAfter) << c.name;
    EXPECT_EQ(std::string(buffer, c.bufferAfter.size()), c.bufferAfter) << c.name;
  }
}

TEST_F(IniReader, MissingFileReportsWithoutDefault) {
  char buffer[8] = "keep";
  u32 size = sizeof buffer;
  std::string path = env_.path("missing.ini");
  // The default is passed but not used. The number readers differ here: they do fall back to their
  // default when the file is missing.
  EXPECT_EQ(ReadINIFileValue_astring("S", "k", buffer, &size, "abc", 4, path.c_str(), TRUE), KTR_CANNOT_OPEN_FOR_READ);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(size, sizeof buffer);
}

TEST_F(IniReader, ADirectoryIsNoFile) {
  std::string path = env_.path("folder.ini");
  // On Linux a directory can be opened for reading, so a successful open alone does not prove that
  // the path is a file.
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  char buffer[8];
  u32 size = sizeof buffer;
  EXPECT_EQ(ReadINIFileValue_astring("S", "k", buffer, &size, nullptr, 0, path.c_str(), TRUE),
            KTR_CANNOT_OPEN_FOR_READ);
}

TEST_F(IniReader, APipeIsNoFileAndDoesNotHang) {
  std::string path = env_.path("pipe.ini");
  // Opening a pipe for reading normally blocks until a writer comes. None ever does here, so a
  // reader that opened it that way would hang the test.
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  char buffer[8];
  u32 size = sizeof buffer;
  EXPECT_EQ(ReadINIFileValue_astring("S", "k", buffer, &size, nullptr, 0, path.c_str(), TRUE),
            KTR_CANNOT_OPEN_FOR_READ);
}

TEST_F(IniReader, UnreadableFileReportsCannotOpen) {
  std::string path = file("[S]\nk=v\n");
  // Must come before the first read: that read creates the lock file, which takes over this mode.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  // Tests run as root, who reads everything: read as another user in a child.
  // The lock files are made readable for that user first.
  {
    char buffer[8];
    u32 size = sizeof buffer;
    ASSERT_EQ(ReadINIFileValue_astring("S", "k", buffer, &size, nullptr, 0, path.c_str(), TRUE), KTR_SUCCESS);
  }
  // The lock file follows the file's mode, so the other user cannot even
  // take the lock: its status comes back unchanged.
  std::string lockFile = env_.ipc().in_ipc(".ktsupflk" + ktr::testkit::digest_digits(path.c_str()));
  // Lets the other user pass through the directory, so that a refusal comes from the lock file or
  // the INI file itself.
  ASSERT_EQ(::chmod(env_.dir().path().c_str(), 0755), 0);
  int lockCode = ktr::testkit::run_in_child([&] {
    ktr::testkit::ini_fresh_locks_in_child();
    // The group goes first, because a process that has given up root may no longer change it. The
    // code 98 keeps a failed switch apart from a wrong result, which gives 1.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 98;
    char buffer[8];
    u32 size = sizeof buffer;
    s32 status = ReadINIFileValue_astring("S", "k", buffer, &size, "d", 2, path.c_str(), TRUE);
    // The verdict travels as the exit code, since a failed expectation recorded in the child would
    // not reach the parent. An unchanged size shows that the default was not applied.
    return status == KTR_ACCESS_DENIED && size == sizeof buffer ? 0 : 1;
  });
  EXPECT_EQ(lockCode, 0);
  // With the lock file opened up, only the file itself is closed to the user.
  ASSERT_EQ(::chmod(lockFile.c_str(), 0666), 0);
  int code = ktr::testkit::run_in_child([&] {
    ktr::testkit::ini_fresh_locks_in_child();
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 98;
    char buffer[8];
    u32 size = sizeof buffer;
    s32 status = ReadINIFileValue_astring("S", "k", buffer, &size, "d", 2, path.c_str(), TRUE);
    return status == KTR_CANNOT_OPEN_FOR_READ && size == sizeof buffer ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_file(path), "[S]\nk=v\n");
}

TEST_F(IniReader, InvalidArguments) {
  std::string path = file("[S]\nk=v\n");
  char buffer[8];
  u32 size = sizeof buffer;
  u32 zero = 0;
  EXPECT_EQ(ReadINIFileValue_astring("S", "k", nullptr, &size, nullptr, 0, path.c_str(), TRUE), 2);
  EXPECT_EQ(ReadINIFileValue_astring("S", "k", buffer, nullptr, nullptr, 0, path.c_str(), TRUE), 2);
  // A capacity of zero is refused like a null pointer, and so is an empty path further down.
  EXPECT_EQ(ReadINIFileValue_astring("S", "k", buffer, &zero, nullptr, 0, path.c_str(), TRUE), 2);
  EXPECT_EQ(ReadINIFileValue_astring("S", "k", buffer, &size, nullptr, 0, nullptr, TRUE), 2);
  EXPECT_EQ(ReadINIFileValue_astring("S", "k", buffer, &size, nullptr, 0, "", TRUE), 2);
}

TEST_F(IniReader, BackupOfAnInterruptedUpdateIsMovedBackFirst) {
  // Both files exist, and the backup wins although the INI file is readable: its presence marks an
  // update that did not finish. The backup's name is the INI name with its extension replaced,
  // y.ini to y.bak.
  std::string path = file("[S]\nk=new-but-unfinished\n", "y.ini");
  std::string backup = file("[S]\nk=old\n", "y.bak");
  char buffer[32];
  u32 size = sizeof buffer;
  ASSERT_EQ(ReadINIFileValue_astring("S", "k", buffer, &size, nullptr, 0, path.c_str(), TRUE), KTR_SUCCESS);
  EXPECT_STREQ(buffer, "old");
  EXPECT_FALSE(ktr::testkit::file_exists(backup));
  EXPECT_EQ(read_file(path), "[S]\nk=old\n");
}

TEST_F(IniReader, BackupAloneIsRecovered) {
  // No z.ini is written. The recovery has to run before the file is opened, or this read would
  // report a missing file.
  std::string path = env_.path("z.ini");
  file("[S]\nk=old\n", "z.bak");
  char buffer[32];
  u32 size = sizeof buffer;
  ASSERT_EQ(ReadINIFileValue_astring("S", "k", buffer, &size, nullptr, 0, path.c_str(), TRUE), KTR_SUCCESS);
  EXPECT_STREQ(buffer, "old");
}

TEST_F(IniReader, BusyLockWithoutWaitReportsTimeout) {
  std::string path = file("[S]\nk=v\n");
  ktr::testkit::SyncSignal held;
  ktr::testkit::ChildProcess holder([&] {
    ktr::testkit::ini_fresh_locks_in_child();
    void* lock = SUPTMiscFileLockCreate(path.c_str());
    if (lock == nullptr || SUPTMiscFileLock(lock, 2, TRUE) != KTR_SUCCESS) return 10;
    held.notify();
    ::pause();
    return 0;
  });
  ASSERT_TRUE(held.wait(60000)) << "the child holds the lock exclusively";
  char buffer[8];
  u32 size = sizeof buffer;
  s32 status = ReadINIFileValue_astring("S", "k", buffer, &size, "d", 2, path.c_str(), FALSE);
  EXPECT_EQ(status, KTR_TIMED_OUT);
  // A lock failure applies no default.
  EXPECT_EQ(size, sizeof buffer);
  holder.kill(SIGKILL);
  holder.wait();
  size = sizeof buffer;
  EXPECT_EQ(ReadINIFileValue_astring("S", "k", buffer, &size, nullptr, 0, path.c_str(), FALSE), KTR_SUCCESS);
}

TEST_F(IniReader, HeapCopyOfAValue) {
  std::string big(20000, 'b');
  std::string path = file("[S]\nk=v\nbig=" + big + "\n");
  u32 size = 0;
  char* value = ReadINISectionKeyUTF8Value("S", "k", nullptr, &size, path.c_str(), TRUE);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "v");
  EXPECT_EQ(size, 2u);
  SMFreeMem(value);
  // Beyond the first buffer the copy grows; a line piece holds 8449 bytes.
  value = ReadINISectionKeyUTF8Value("S", "big", nullptr, &size, path.c_str(), TRUE);
  ASSERT_NE(value, nullptr);
  // The piece of 8449 bytes includes the 4 bytes of "big=", which leaves 8445 of the 20000 for the
  // value.
  EXPECT_EQ(std::string(value), big.substr(0, 8449 - 4));
  SMFreeMem(value);
}

TEST_F(IniReader, HeapCopyDefaults) {
  std::string path = file("[S]\nk=v\n");
  u32 size = 99;
  char* value = ReadINISectionKeyUTF8Value("S", "x", "dflt", &size, path.c_str(), TRUE);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "dflt");
  EXPECT_EQ(size, 5u);
  SMFreeMem(value);
  size = 99;
  // Without a default there is nothing to copy: the result is null and size drops from 99 to 0, so
  // callers need not clear it themselves.
  EXPECT_EQ(ReadINISectionKeyUTF8Value("S", "x", nullptr, &size, path.c_str(), TRUE), nullptr);
  EXPECT_EQ(size, 0u);
  // A missing file gives no default, whatever its length.
  std::string missing = env_.path("missing.ini");
  std::string longDefault(8192, 'd');
  for (const std::string& d : {std::string("dflt"), longDefault}) {
    size = 99;
    EXPECT_EQ(ReadINISectionKeyUTF8Value("S", "k", d.c_str(), &size, missing.c_str(), TRUE), nullptr);
    EXPECT_EQ(size, 0u);
  }
  EXPECT_EQ(ReadINISectionKeyUTF8Value("S", "k", "d", &size, nullptr, TRUE), nullptr);
}

TEST_F(IniReader, EnumerationsByNameAndByList) {
  std::string path = file("[E]\nplain=LOW\nother=other\nlist= low , other,,high\nnone=,,\n");
  // Names match without regard to case and the first match wins, so "LOW" gives 1 and the entry
  // with 8 is not reached. The first entry supplies the 99 for a name that is not in the table.
  const INIEnumMapEntry table[] = {{"unknown", 99, 0}, {"low", 1, 0}, {"high", 4, 0}, {"LOW", 8, 0}};
  const char* p = path.c_str();
  EXPECT_EQ(ReadINIEnums32Value("E", "plain", table, 4, FALSE, p, TRUE), 1u);
  EXPECT_EQ(ReadINIEnums32Value("E", "other", table, 4, FALSE, p, TRUE), 99u);
  // A missing key gives 1, not the 99 of an unmatched name.
  EXPECT_EQ(ReadINIEnums32Value("E", "missing", table, 4, FALSE, p, TRUE), 1u);
  // A list combines the values of its names: low and high give 1 | 4 = 5. Blanks around a name are
  // dropped, while the unmatched name and the empty item add nothing.
  EXPECT_EQ(ReadINIEnums32Value("E", "list", table, 4, TRUE, p, TRUE), 5u);
  EXPECT_EQ(ReadINIEnums32Value("E", "none", table, 4, TRUE, p, TRUE), 0u);
  EXPECT_EQ(ReadINIEnums32Value("E", "plain", table, 4, 2, p, TRUE), 1u);
  // A table of one entry is refused with the same 0x80000000 as a null argument.
  EXPECT_EQ(ReadINIEnums32Value("E", "plain", table, 1, FALSE, p, TRUE), 0x80000000u);
  EXPECT_EQ(ReadINIEnums32Value("E", "plain", nullptr, 4, FALSE, p, TRUE), 0x80000000u);
  EXPECT_EQ(ReadINIEnums32Value(nullptr, "plain", table, 4, FALSE, p, TRUE), 0x80000000u);
  EXPECT_EQ(ReadINIEnums32Value("E", nullptr, table, 4, FALSE, p, TRUE), 0x80000000u);
  EXPECT_EQ(ReadINIEnums32Value("E", "plain", table, 4, FALSE, nullptr, TRUE), 0x80000000u);
}

// The type code decides how the text is decoded and which size fits: 1 text, 3 bytes, 4 booln in 2
// bytes, 5 u32 in 4 bytes, 8 s64 in 8 bytes. The same "42" is read once as type 5 and once as type
// 8.
TEST_F(IniReader, PathReaderDispatchesOnTheType) {
  std::string path = file("[S]\ns=text\nn=42\nb=TRUE\nx=0x01,0x02\n");
  const char* p = path.c_str();
  char text[8];
  u32 size = sizeof text;
  EXPECT_EQ(ReadINIPathFileValue("S", "s", 1, text, &size, nullptr, 0, p, TRUE), 0);
  EXPECT_STREQ(text, "text");
  u32 number = 0;
  size = 4;
  EXPECT_EQ(ReadINIPathFileValue("S", "n", 5, &number, &size, nullptr, 0, p, TRUE), 0);
  EXPECT_EQ(number, 42u);
  s64 wide = 0;
  size = 8;
  EXPECT_EQ(ReadINIPathFileValue("S", "n", 8, &wide, &size, nullptr, 0, p, TRUE), 0);
  EXPECT_EQ(wide, 42);
  booln flag = FALSE;
  size = 2;
  EXPECT_EQ(ReadINIPathFileValue("S", "b", 4, &flag, &size, nullptr, 0, p, TRUE), 0);
  EXPECT_EQ(flag, TRUE);
  u8 bytes[4];
  size = 4;
  EXPECT_EQ(ReadINIPathFileValue("S", "x", 3, bytes, &size, nullptr, 0, p, TRUE), 0);
  EXPECT_EQ(size, 2u);
  for (u32 type : {0u, 10u, 0xFFFFFFFFu}) {
    size = sizeof text;
    EXPECT_EQ(ReadINIPathFileValue("S", "s", type, text, &size, nullptr, 0, p, TRUE), KTR_INVALID_PARAMETER);
  }
}

}  // namespace
