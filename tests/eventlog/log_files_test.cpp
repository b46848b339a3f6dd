/*
 * Tests the helpers shared by the text log and the XML log: choosing a log's path and backup name,
 * keeping a size limit per path, rotating a full log, deleting it, creating its folder and naming
 * categories. The fixture's EventLogEnv supplies the folders. The size limits sit in one table for
 * the whole process, guarded by a mutex, so the tests that detach it or change the minimum run in
 * a child process. Rotation is tried through direct calls on plain files and through real appends
 * whose limit the log has already reached.
 */
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/eventlog/xmllog.h>
#include <ktrbas/support/memory.h>
#include <ktrbas/support/sync.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/alloc_fault.h"
#include "testkit/child_process.h"
#include "testkit/eventlog_env.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::EventLogEnv;
using ktr::testkit::file_exists;
using ktr::testkit::read_file;
using ktr::testkit::write_file;

class LogFiles : public ::testing::Test {
 protected:
  EventLogEnv env_;
};

TEST_F(LogFiles, PathsOfTheSelectedLog) {
  char buffer[300];
  // size goes in as the capacity and comes out as the size needed. A capacity of 100 is refused
  // with 16 although the buffer has 300 bytes, and size is raised to 256.
  u32 size = 100;
  EXPECT_EQ(GetSMLogPathFileName(4, buffer, &size), 16);
  EXPECT_EQ(size, 256u);
  // Bit 4 picks the text log and bit 8 the XML log. A selection of 0 returns 2, and bit 2 returns
  // 1 even when 4 and 8 are set beside it.
  struct Case {
    u8 selection;
    s32 status;
    std::string path;
  } cases[] = {
      {4, 0, env_.text_log()},
      {8, 0, env_.xml_log()},
      {12, 0, env_.xml_log()},           // both: the XML log
      {4 | 1 | 0x80, 0, env_.text_log()},  // other bits do nothing
      {0, 2, ""},
      {2, 1, ""},
      {2 | 4 | 8, 1, ""},
  };
  for (const auto& c : cases) {
    // Refilling with 'x' keeps a path left by the case before from passing as this one's.
    std::memset(buffer, 'x', sizeof buffer);
    size = 256;
    EXPECT_EQ(GetSMLogPathFileName(c.selection, buffer, &size), c.status) << int(c.selection);
    if (c.status != 0) continue;
    EXPECT_EQ(std::string(buffer), c.path);
    EXPECT_EQ(size, c.path.size() + 1);
  }
  // Neither log bit: buffer and size stay as they were.
  std::memset(buffer, 'x', sizeof buffer);
  size = 256;
  EXPECT_EQ(GetSMLogPathFileName(1, buffer, &size), 0);
  EXPECT_EQ(size, 256u);
  EXPECT_EQ(buffer[0], 'x');
}

// The backup name is the log name with its last character replaced by '_', so both names have the
// same length and lie in the same folder.
TEST_F(LogFiles, BackupNames) {
  char buffer[256];
  u32 size = sizeof buffer;
  EXPECT_EQ(GetBackupSMLogPathFileName(8, buffer, &size), 0);
  EXPECT_EQ(std::string(buffer), env_.log_dir() + "/ktsys32.xm_");
  size = sizeof buffer;
  EXPECT_EQ(GetBackupSMLogPathFileName(4, buffer, &size), 0);
  EXPECT_EQ(std::string(buffer), env_.log_dir() + "/ktsys32.lo_");
  EXPECT_EQ(size, std::strlen(buffer) + 1);
  size = sizeof buffer;
  EXPECT_EQ(GetBackupSMLogPathFileName(2, buffer, &size), 1);

  // A path needs at least two characters: "ab" gives "a_", while "a" and "" return 271 and leave
  // size at 256. "abcdef" needs 7 bytes with its NUL, so a capacity of 6 returns 16 and reports 7.
  struct Case {
    const char* path;
    u32 capacity;
    s32 status;
    const char* backup;
    u32 size;
  } cases[] = {
      {"/var/log/ktsys32.xml", 256, 0, "/var/log/ktsys32.xm_", 21},
      {"ab", 256, 0, "a_", 3},
      {"a", 256, 271, nullptr, 256},
      {"", 256, 271, nullptr, 256},
      {"abcdef", 6, 16, nullptr, 7},
      {"abcdef", 7, 0, "abcde_", 7},
  };
  for (const auto& c : cases) {
    std::memset(buffer, 'x', sizeof buffer);
    size = c.capacity;
    EXPECT_EQ(GetBackupXMLLogPathFileName(c.path, buffer, &size), c.status) << c.path;
    EXPECT_EQ(size, c.size) << c.path;
    if (c.backup != nullptr) {
      EXPECT_STREQ(buffer, c.backup);
    }
    if (c.status == 16) {
      EXPECT_EQ(buffer[0], 'x') << "nothing written when too small";
    }
  }
  EXPECT_EQ(GetBackupXMLLogPathFileName(nullptr, buffer, &size), 271);
}

TEST_F(LogFiles, MaximumSizesWithinTheLimits) {
  const std::string path = env_.scratch("sized.log");
  struct Case {
    u32 size;
    s32 status;
  } cases[] = {
      {gSMLogMaxSizeMin, 0}, {gSMLogMaxSizeMax, 0}, {gSMLogMaxSizeMin - 1, 271}, {gSMLogMaxSizeMax + 1, 271},
  };
  for (const auto& c : cases) EXPECT_EQ(SetSMLogMaxSize(path.c_str(), c.size, TRUE), c.status) << c.size;
  // The two refused sizes come last in the table, so reading back the maximum also shows that a
  // refused set leaves the stored size alone.
  u32 got = 0;
  EXPECT_EQ(GetSMLogMaxSize(path.c_str(), &got), 0);
  EXPECT_EQ(got, gSMLogMaxSizeMax) << "a second set replaces the size";
  EXPECT_EQ(SetSMLogMaxSize(path.c_str(), 0x200000, TRUE), 0);
  EXPECT_EQ(GetSMLogMaxSize(path.c_str(), &got), 0);
  EXPECT_EQ(got, 0x200000u);

  EXPECT_EQ(SetSMLogMaxSize(nullptr, gSMLogMaxSizeMin, TRUE), 271);
  EXPECT_EQ(SetSMLogMaxSize("", gSMLogMaxSizeMin, TRUE), 271);
  // The longest path accepted is 255 characters, 256 bytes with its NUL.
  EXPECT_EQ(SetSMLogMaxSize(std::string(255, 'p').c_str(), gSMLogMaxSizeMin, TRUE), 0);
  EXPECT_EQ(SetSMLogMaxSize(std::string(256, 'p').c_str(), gSMLogMaxSizeMin, TRUE), 271);
  EXPECT_EQ(GetSMLogMaxSize(nullptr, &got), 271);
  EXPECT_EQ(GetSMLogMaxSize("", &got), 271);
}

TEST_F(LogFiles, UnknownPathGetsTheMinimumAndKeepsIt) {
  const std::string path = env_.scratch("unknown.log");
  u32 got = 0;
  EXPECT_EQ(GetSMLogMaxSize(path.c_str(), &got), 0);
  EXPECT_EQ(got, gSMLogMaxSizeMin);
  // The table is searched directly because GetSMLogMaxSize answers the minimum for an unknown path
  // too, so its result alone could not show that the path was entered.
  RedBlackTreeNode* node = SMRedBlackTreeNodeFind(pEventFileLogSizeRBTree, path.c_str(), EvtLogMaxSizeNodeFindRBTWalk);
  ASSERT_NE(node, nullptr) << "registered";
  // Lock 0: the caller holds the table's mutex itself.
  ASSERT_EQ(OSMutexLock(pEventFileLogSizeRBTLock, 0xFFFFFFFFu), 0);
  EXPECT_EQ(SetSMLogMaxSize(path.c_str(), gSMLogMaxSizeMax, FALSE), 0);
  OSMutexUnLock(pEventFileLogSizeRBTLock);
  EXPECT_EQ(GetSMLogMaxSize(path.c_str(), &got), 0);
  EXPECT_EQ(got, gSMLogMaxSizeMax);
}

TEST_F(LogFiles, SizesWithoutTheTable) {
  // In a child, so that the table of this process stays.
  EXPECT_EQ(ktr::testkit::run_in_child([] {
              OSFileLogMaxSizeRBTDetach();
              // got starts at 1 to reveal a failed read that still writes a size. The child's
              // result names the step that went wrong: 1 for the read, 2 for the set.
              u32 got = 1;
              if (GetSMLogMaxSize("/x.log", &got) != -1 || got != 1) return 1;
              return SetSMLogMaxSize("/x.log", gSMLogMaxSizeMin, TRUE) == -1 ? 0 : 2;
            }),
            0);
}

// A plain TEST, without the fixture: the child must build its own EventLogEnv with the VMkernel
// identity, and the lowered minimum is checked right after that.
TEST(LogFilesOnVMkernel, SmallerMinimum) {
  // The minimum changes for the whole process: in a child.
  EXPECT_EQ(ktr::testkit::run_in_child([] {
              EventLogEnv env(ktr::sim::KernelIdentity::vmkernel());
              if (gSMLogMaxSizeMin != 0x20000 || gSMLogMaxSizeMax != 0x400000) return 1;
              u32 got = 0;
              if (GetSMLogMaxSize(env.scratch("esx.log").c_str(), &got) != 0 || got != 0x20000) return 2;
              if (SetSMLogMaxSize(env.scratch("esx.log").c_str(), 0x1FFFF, TRUE) != 271) return 3;
              return SetSMLogMaxSize(env.scratch("esx.log").c_str(), 0x20000, TRUE) == 0 ? 0 : 4;
            }),
            0);
  EXPECT_EQ(gSMLogMaxSizeMin, 0x100000u);
}

TEST_F(LogFiles, SizeTableUnderMemoryFailures) {
  int round = 0;
  ktr::test::sweep_allocation_failures(
      [&] {
        // A new name in each round makes the path unknown to the table, so the set has to add an
        // entry; a repeated name could find the one made earlier.
        const std::string path = env_.scratch("oom" + std::to_string(++round) + ".log");
        s32 status = SetSMLogMaxSize(path.c_str(), gSMLogMaxSizeMin, TRUE);
        EXPECT_TRUE(status == 0 || status == 272 || status == -1) << status;
        u32 got = 0;
        EXPECT_EQ(GetSMLogMaxSize(path.c_str(), &got), 0);
        // The set asks for the same value that an unknown path gets, so the read must give the
        // minimum whether the set stored it or failed.
        EXPECT_EQ(got, gSMLogMaxSizeMin);
      },
      [](u32) {});
}

// One call of CheckBackupLogFile. A log rotates when fileSize + toAdd is at least maxSize: 900 +
// 99 = 999 stays below 1000, while a log of 1000 rotates even with nothing to add.
struct RotationCase {
  u32 fileSize;
  u32 maxSize;
  u32 toAdd;
  bool rotated;
};

TEST_F(LogFiles, RotatesWhenTheNextRecordReachesTheLimit) {
  const RotationCase cases[] = {
      {900, 1000, 100, true},  // 900 + 100 is not below 1000
      {900, 1000, 99, false},
      {1000, 1000, 0, true},
      {0, 1000, 999, false},
  };
  const std::string path = env_.scratch("rotate.log");
  const std::string backup = env_.scratch("rotate.lo_");
  for (const auto& c : cases) {
    ::unlink(backup.c_str());
    ASSERT_TRUE(write_file(path, std::string(c.fileSize, 'a')));
    // 7 is neither TRUE nor FALSE, so a result left unwritten fails the comparison.
    booln rotated = 7;
    CheckBackupLogFile(path.c_str(), c.maxSize, c.toAdd, &rotated);
    EXPECT_EQ(rotated, c.rotated ? TRUE : FALSE) << c.fileSize << "+" << c.toAdd;
    EXPECT_EQ(file_exists(path), !c.rotated);
    EXPECT_EQ(file_exists(backup), c.rotated);
  }
  ::unlink(path.c_str());
  booln rotated = 7;
  CheckBackupLogFile(path.c_str(), 1, 0, &rotated);
  EXPECT_EQ(rotated, FALSE) << "no file, nothing to rotate";
}

TEST_F(LogFiles, RotatingTwiceKeepsOnlyTheNewerBackup) {
  const std::string path = env_.scratch("twice.xml");
  const std::string backup = env_.scratch("twice.xm_");
  ASSERT_TRUE(write_file(path, "first"));
  EXPECT_EQ(BackupLogFile(path.c_str()), 0);
  ASSERT_TRUE(write_file(path, "second"));
  EXPECT_EQ(BackupLogFile(path.c_str()), 0);
  EXPECT_EQ(read_file(backup), "second");
  EXPECT_FALSE(file_exists(path));
  // With no log to move the call fails with -1, and the backup made by the last rotation must
  // survive that.
  EXPECT_EQ(BackupLogFile(path.c_str()), -1) << "nothing to move";
  EXPECT_EQ(read_file(backup), "second");
  EXPECT_EQ(BackupLogFile(nullptr), 271);
  const std::string tooLong = env_.scratch(std::string(300, 'l'));
  EXPECT_EQ(BackupLogFile(tooLong.c_str()), 16) << "the backup name does not fit 256 bytes";
}

// A writer killed in the middle of its append leaves the end of the log
// half written; when the next append rotates the log, the backup must still
// be a whole log: the cut append goes, the whole records stay.
TEST_F(LogFiles, ALogWhoseLastAppendWasCutIsRotatedWhole) {
  const std::string xml = env_.scratch("cut.xml"), text = env_.scratch("cut.log");
  for (const char* d : {"one", "two"}) {
    ASSERT_EQ(AppendToXMLLog(xml.c_str(), 4, 2, 1, nullptr, "S", d, nullptr, nullptr, 0, 0x400000), 0);
    ASSERT_EQ(AppendToUNITXTLog(text.c_str(), 4, 2, 1, "S", d, nullptr, 0, 0x400000), 0);
  }
  // These copies are what the backups must equal later. The XML log is then cut 11 bytes short,
  // the length of the closing tag, because an append starts writing where that tag stood.
  const std::string wholeXml = read_file(xml), wholeText = read_file(text);
  // The cut appends: the start of an entry over the closing tag, and the
  // first units of a record.
  ASSERT_TRUE(write_file(xml, wholeXml.substr(0, wholeXml.size() - 11) + "<LogEntry><TimeStamp>17"));
  // The literal holds NUL bytes, so its length of 8 is given: four 16-bit units. Built as a plain
  // C string it would end after the E.
  ASSERT_TRUE(write_file(text, wholeText + std::string("E\0v\0e\0n\0", 8)));

  // The limits are the sizes of the damaged files, so one further record reaches them and forces
  // the rotation.
  const u32 xmlFull = static_cast<u32>(read_file(xml).size());
  const u32 textFull = static_cast<u32>(read_file(text).size());
  ASSERT_EQ(AppendToXMLLog(xml.c_str(), 4, 2, 1, nullptr, "S", "three", nullptr, nullptr, 0, xmlFull), 0);
  ASSERT_EQ(AppendToUNITXTLog(text.c_str(), 4, 2, 1, "S", "three", nullptr, 0, textFull), 0);
  // The cut append had overwritten the closing tag, so equality here means that the fragment was
  // removed and the tag put back.
  EXPECT_EQ(read_file(env_.scratch("cut.xm_")), wholeXml);
  EXPECT_EQ(read_file(env_.scratch("cut.lo_")), wholeText);
  std::string why;
  EXPECT_TRUE(ktr::testkit::eventlog_xml_well_formed(xml, &why)) << why;

  // A whole log is rotated as it is.
  const std::string before = read_file(xml);
  ASSERT_EQ(BackupLogFile(xml.c_str()), 0);
  EXPECT_EQ(read_file(env_.scratch("cut.xm_")), before);
}

// A well-formed log may end in white space after its closing tag (a line
// feed added by an editor or a copy): the backup is the old log as it stood,
// byte for byte. Anything else behind the last closing tag is no part of the
// document and is cut away like a cut append.
TEST_F(LogFiles, AWholeLogEndingInWhiteSpaceIsRotatedByteForByte) {
  const std::string xml = env_.scratch("tail.xml"), backup = env_.scratch("tail.xm_");
  ASSERT_EQ(AppendToXMLLog(xml.c_str(), 4, 2, 1, nullptr, "S", "one", nullptr, nullptr, 0, 0x400000), 0);
  const std::string whole = read_file(xml);
  const std::string empty = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><EventLog></EventLog>";
  // log is what lies on disk and saved is what the backup must hold. When an x follows the white
  // space, the blanks in front of it go too and the backup ends at the closing tag.
  struct Case {
    std::string log;
    std::string saved;
  } cases[] = {
      {whole + "\n", whole + "\n"},
      {whole + " \t\r\n\n", whole + " \t\r\n\n"},
      {whole + std::string(600, '\n'), whole + std::string(600, '\n')},  // more than one read of the tail
      {empty + "\n", empty + "\n"},
      {whole + "\nx", whole},
      {whole + std::string(600, ' ') + "x", whole},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_file(xml, c.log));
    ASSERT_EQ(BackupLogFile(xml.c_str()), 0);
    EXPECT_EQ(read_file(backup), c.saved) << "a log of " << c.log.size() << " bytes";
  }
  // The same through an append that rotates the log.
  ASSERT_TRUE(write_file(xml, empty + "\n"));
  // The limit equals the file's size, the empty document plus one line feed, so this append must
  // rotate before it writes.
  ASSERT_EQ(AppendToXMLLog(xml.c_str(), 0, 1, 1, nullptr, nullptr, "d", nullptr, nullptr, 0,
                           static_cast<u32>(empty.size() + 1)),
            0);
  EXPECT_EQ(read_file(backup), empty + "\n");
  std::string why;
  EXPECT_TRUE(ktr::testkit::eventlog_xml_well_formed(xml, &why)) << why;
}

TEST_F(LogFiles, DeleteUnderTheLock) {
  const std::string path = env_.scratch("delete.log");
  EXPECT_EQ(DeleteLogFile(path.c_str()), -1) << "missing file";
  ASSERT_TRUE(write_file(path, "x"));
  EXPECT_EQ(DeleteLogFile(path.c_str()), 0);
  EXPECT_FALSE(file_exists(path));
}

TEST_F(LogFiles, CreatesTheFolderOfALog) {
  const std::string dir = env_.scratch("newdir");
  EXPECT_EQ(CreateLogDir((dir + "/file.log").c_str()), 0);
  struct stat st;
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // umask has no way to read the mask without setting it, so one call fetches it while setting 0
  // and the next puts it back. With a mask of 022 the folder must be 0755, with 077 it must be
  // 0700.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0755u & ~mask);
  EXPECT_EQ(CreateLogDir((dir + "/file.log").c_str()), 0) << "an existing folder is fine";
  EXPECT_EQ(CreateLogDir("file.log"), 0);
  EXPECT_EQ(CreateLogDir("/file.log"), 0);
  EXPECT_EQ(CreateLogDir((env_.scratch("a/b/c") + "/file.log").c_str()), -1) << "one level only";
  // A folder part of 256 bytes or more never fits the buffers.
  std::string longDir = env_.scratch(std::string(255 - env_.scratch("").size(), 'd'));
  ASSERT_EQ(longDir.size(), 255u);
  EXPECT_EQ(CreateLogDir((longDir + "/f").c_str()), 0);
  EXPECT_EQ(CreateLogDir((longDir + "x/f").c_str()), -1);
  EXPECT_EQ(CreateLogDir(nullptr), 271);
}

TEST_F(LogFiles, CategoryNames) {
  // Indexed by category id: 1 to 6 have names, and 0 and 7, just outside that range, give null.
  const char* names[] = {nullptr,
                         "Data Engine",
                         "Instrumentation Service",
                         "Storage Service",
                         "VXA Connections Service",
                         "Managed Node Framework",
                         "Software Version Management",
                         nullptr};
  for (u16 id = 0; id < 8; ++id) {
    const char* got = GetCategoryUTF8StrFromCatID(id);
    if (names[id] == nullptr) {
      EXPECT_EQ(got, nullptr) << id;
    } else {
      EXPECT_STREQ(got, names[id]) << id;
    }
  }
  EXPECT_EQ(GetCategoryUTF8StrFromCatID(0xFFFF), nullptr);
}

TEST_F(LogFiles, ExportedDefaults) {
  EXPECT_STREQ(UTF8defaultSource_en_US, "IMRA");
  EXPECT_STREQ(UTF8defaultUserInfo_en_US, "Local System");
  const u16 imra[] = {'I', 'M', 'R', 'A', 0};
  EXPECT_EQ(std::memcmp(defaultSource_en_US, imra, sizeof imra), 0);
  std::u16string local = u"Local System";
  // The loop runs up to and including size(), so the closing 0 is checked as well.
  for (size_t i = 0; i <= local.size(); ++i) EXPECT_EQ(defaultUserInfo_en_US[i], i < local.size() ? local[i] : 0);
  EXPECT_EQ(ForceXMLLogExists("x", 1, "Local System", "IMRA"), 0);
}

}  // namespace
