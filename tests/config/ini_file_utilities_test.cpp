// File utilities, backup names, temporary names and the exported write steps.
#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>
#include <ktrbas/support/memory.h>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "config/ini_work_paths.h"
#include "testkit/child_process.h"
#include "testkit/ini_env.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::file_exists;
using ktr::testkit::read_file;
using ktr::testkit::TempDir;
using ktr::testkit::write_file;

std::string backup_of(const std::string& path) {
  char* name = GetBackupPathFileName(path.c_str());
  std::string out = name != nullptr ? name : "<null>";
  SMFreeMem(name);
  return out;
}

TEST(IniBackupName, ExtensionOfTheFileNameBecomesBak) {
  struct Case {
    std::string path;
    std::string backup;
  };
  // Only the part behind the last dot of the file name is replaced, so y.tar.gz keeps .tar. A
  // leading dot counts too, which turns .lxsuptIPCini into plain .bak.
  for (const Case& c : {Case{"/x/y.ini", "/x/y.bak"}, Case{"y.ini", "y.bak"}, Case{"/x/y.tar.gz", "/x/y.tar.bak"},
                        Case{"/ipc/.lxsuptIPCini", "/ipc/.bak"}, Case{"/x/y.", "/x/y.bak"},
                        // No extension in the file name: the backup stays in its directory.
                        Case{"/etc/x.d/config", "/etc/x.d/config.bak"}, Case{"noext", "noext.bak"},
                        // A backup never names the file itself.
                        Case{"/x/y.bak", "/x/y.bak.bak"}}) {
    EXPECT_EQ(backup_of(c.path), c.backup) << c.path;
  }
  EXPECT_EQ(GetBackupPathFileName(nullptr), nullptr);
}

TEST(IniBackupName, LongPathsKeepTheirNameWithin255Bytes) {
  std::string dir = "/" + std::string(300, 'd');
  // All four names are 255 bytes long. The first can swap .ini for .bak at the same length, but
  // the second and third would grow to 259 with .bak added and the fourth to 257, so these have to
  // be shortened.
  for (const std::string& name :
       {std::string(251, 'n') + ".ini", std::string(255, 'n'), std::string(251, 'n') + ".bak", std::string(253, 'n') + ".b"}) {
    std::string path = dir + "/" + name;
    std::string backup = backup_of(path);
    ASSERT_EQ(backup.substr(0, dir.size() + 1), dir + "/") << name;
    std::string backupName = backup.substr(dir.size() + 1);
    EXPECT_LE(backupName.size(), 255u) << name;
    // Cutting the third name back to 251 letters plus .bak would give the file's own path again.
    EXPECT_NE(backup, path) << name;
  }
}

TEST(IniFileUtilities, DeleteFileAndDirectories) {
  TempDir dir;
  std::string file = dir.write("f.txt", "x");
  EXPECT_EQ(DelFile(file.c_str()), 0);
  EXPECT_EQ(DelFile(file.c_str()), -1);
  std::string sub = dir.file("sub");
  EXPECT_EQ(CreateDir(sub.c_str()), 0);
  EXPECT_EQ(ktr::testkit::ini_file_mode(sub), 0755);
  EXPECT_EQ(CreateDir(sub.c_str()), 0);
  EXPECT_EQ(CreateDir(dir.file("a/b").c_str()), -1);
  dir.write("sub/inner", "x");
  // DelDir takes only an empty directory. 257 stands for one with content, 256 for an absent one
  // and -1 for a path that is no directory.
  EXPECT_EQ(DelDir(sub.c_str()), 257);
  EXPECT_EQ(DelFile(dir.file("sub/inner").c_str()), 0);
  EXPECT_EQ(DelDir(sub.c_str()), 0);
  EXPECT_EQ(DelDir(sub.c_str()), 256);
  std::string plain = dir.write("plain", "x");
  EXPECT_EQ(DelDir(plain.c_str()), -1);
}

TEST(IniFileUtilities, SizesOfFilesAndStreams) {
  TempDir dir;
  std::string file = dir.write("size.bin", std::string(12345, 'z'));
  u32 size = 99;
  EXPECT_EQ(GetSizeOfFile(file.c_str(), &size), 0);
  EXPECT_EQ(size, 12345u);
  // Starting at 99 shows that the failed call itself sets the size to 0.
  size = 99;
  EXPECT_EQ(GetSizeOfFile(dir.file("none").c_str(), &size), -1);
  EXPECT_EQ(size, 0u);
  FILE* stream = std::fopen(file.c_str(), "r");
  ASSERT_NE(stream, nullptr);
  // The position is moved to 100 to show that measuring the stream puts it back there.
  ASSERT_EQ(std::fseek(stream, 100, SEEK_SET), 0);
  EXPECT_EQ(GetStreamFileSize(stream), 12345u);
  EXPECT_EQ(std::ftell(stream), 100);
  std::fclose(stream);
  EXPECT_EQ(GetStreamFileSize(nullptr), 0xFFFFFFFFu);
}

TEST(IniFileUtilities, PermissionsDropExecuteAndSetIdBits) {
  TempDir dir;
  std::string file = dir.write("perm", "x");
  struct Case {
    mode_t mode;
    u32 flags;
    u32 result;
  };
  // Flag 1 keeps the sticky bit, so 07777 becomes 01666; flag 0 drops it and gives 0666. The
  // default 0123 matches no expected result, so it would be noticed if it were returned for an
  // existing file.
  for (const Case& c : {Case{07777, 1, 01666}, Case{07777, 0, 0666}, Case{0755, 1, 0644}, Case{0600, 0, 0600}}) {
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    EXPECT_EQ(GetFilePermissions(file.c_str(), 0123, c.flags), c.result) << std::oct << c.mode;
  }
  EXPECT_EQ(GetFilePermissions(dir.file("none").c_str(), 0644, 1), 0644u);
}

TEST(IniTemporaryFile, NamesAreNewFilesInTheDirectory) {
  TempDir dir;
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    char name[20];
    u32 size = sizeof name;
    // The call creates the file, empty and with mode 0600, so the name is already taken when the
    // next call looks for one.
    ASSERT_EQ(GetTmpFile(dir.path().c_str(), name, &size), 0);
    EXPECT_EQ(size, std::strlen(name) + 1);
    EXPECT_LE(std::strlen(name), 19u);
    EXPECT_EQ(std::strchr(name, '/'), nullptr);
    std::string path = dir.file(name);
    EXPECT_EQ(ktr::testkit::ini_file_mode(path), 0600);
    EXPECT_EQ(read_file(path), "");
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 50u);
  char name[32];
  // One byte short of the 20 that a name and its null need: the call fails and reports 20 in size.
  u32 size = 19;
  EXPECT_EQ(GetTmpFile(dir.path().c_str(), name, &size), 16);
  EXPECT_EQ(size, 20u);
  size = sizeof name;
  EXPECT_EQ(GetTmpFile(dir.file("missing").c_str(), name, &size), 256);
  std::string plain = dir.write("plain", "x");
  EXPECT_EQ(GetTmpFile(plain.c_str(), name, &size), 256);
}

TEST(IniTemporaryFile, ADirectoryThatCannotBeWrittenGivesNoName) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  int code = ktr::testkit::run_in_child([&] {
    // The group goes first, since a process that has given up root can no longer change it. This
    // runs in a child because the change can't be undone, and 98 keeps a refused change apart from
    // a wrong status.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 98;
    char name[20];
    u32 size = sizeof name;
    return GetTmpFile(dir.path().c_str(), name, &size) == KTR_DUPLICATE ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
}

// Streams over two files for the exported steps.
class StepFiles {
 public:
  explicit StepFiles(const std::string& input) {
    inPath_ = dir_.write("in.ini", input);
    outPath_ = dir_.file("out.ini");
    in_ = std::fopen(inPath_.c_str(), "r");
    out_ = std::fopen(outPath_.c_str(), "w");
  }
  // The body runs before the members are destroyed, so the streams are closed while dir_ still
  // exists.
  ~StepFiles() {
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
  }
  FILE* in() const { return in_; }
  FILE* out() const { return out_; }
  std::string output() {
    // Written bytes may still sit in the stream's buffer, and read_file goes by the path.
    std::fflush(out_);
    return read_file(outPath_);
  }

 private:
  TempDir dir_;
  std::string inPath_, outPath_;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

TEST(IniWriteSteps, FindSectionCopiesUpToTheHeader) {
  {
    StepFiles f("a\n[A]\nx=1\n[S]\nk=1\n");
    EXPECT_EQ(FindSection("S", f.in(), f.out()), 0);
    EXPECT_EQ(f.output(), "a\n[A]\nx=1\n[S]\n");
  }
  {
    StepFiles f("[A]\n[S]\nk=1\n");
    // With FALSE the header itself is not written, while FindSection above copied it along.
    EXPECT_EQ(FindSectionInclusive("S", f.in(), f.out(), FALSE), 0);
    EXPECT_EQ(f.output(), "[A]\n");
  }
  {
    StepFiles f("[A]\n[B\n[S]\n");
    // The unclosed [B is copied but ends the search with 261, although [S] follows; 262 is for a
    // section that isn't there.
    EXPECT_EQ(FindSection("S", f.in(), f.out()), 261);
    EXPECT_EQ(f.output(), "[A]\n[B\n");
  }
  {
    StepFiles f("[A]\n");
    EXPECT_EQ(FindSection("S", f.in(), f.out()), 262);
  }
  StepFiles f("");
  EXPECT_EQ(FindSection(nullptr, f.in(), f.out()), 2);
  EXPECT_EQ(FindSection("S", nullptr, f.out()), 2);
}

TEST(IniWriteSteps, KeyUpdateAndSectionDumpFromTheStreamsPosition) {
  {
    StepFiles f("a=1\n\n[T]\n");
    // The stream already stands behind the section header. As b is absent, it goes in after a=1
    // and the rest is copied behind it.
    EXPECT_EQ(FindKeyUpdateValue("b", "2", f.in(), f.out()), 0);
    EXPECT_EQ(f.output(), "a=1\nb=2\n\n[T]\n");
  }
  {
    StepFiles f("k=1\n;c\nz=1\n[T]\nt=1\n");
    EXPECT_EQ(FindNextSectionAndDump(f.in(), f.out()), 0);
    EXPECT_EQ(f.output(), "[T]\nt=1\n");
  }
}

TEST(IniWriteSteps, RewindReadThenWriteCopiesARange) {
  StepFiles f("0123456789");
  ASSERT_EQ(std::fseek(f.in(), 8, SEEK_SET), 0);
  // The range includes its start and excludes its end: 2 to 5 gives 234. The input returns to
  // position 8 afterwards.
  EXPECT_EQ(RewindReadThenWrite(f.in(), f.out(), 2, 5), 0);
  EXPECT_EQ(std::ftell(f.in()), 8);
  EXPECT_EQ(RewindReadThenWrite(f.in(), f.out(), 4, 4), 0);
  EXPECT_EQ(f.output(), "234");
  // End 9 lies inside the ten bytes but beyond the position 8, so it is refused.
  EXPECT_EQ(RewindReadThenWrite(f.in(), f.out(), 2, 9), 271);
  EXPECT_EQ(RewindReadThenWrite(f.in(), f.out(), 6, 5), 271);
  EXPECT_EQ(RewindReadThenWrite(nullptr, f.out(), 1, 2), 271);
}

TEST(IniWriteSteps, ReplaceFileSwapsThroughTheBackup) {
  TempDir dir;
  std::string path = dir.write("r.ini", "old");
  std::string tmp = dir.write("t.tmp", "new");
  ::chmod(path.c_str(), 0640);
  // The new version takes over the mode 0640 of the old one, and neither the backup nor the
  // temporary file stays.
  EXPECT_EQ(ReplaceFile(path.c_str(), tmp.c_str()), 0);
  EXPECT_EQ(read_file(path), "new");
  EXPECT_EQ(ktr::testkit::ini_file_mode(path), 0640);
  EXPECT_EQ(ktr::testkit::ini_directory_listing(dir.path()), "r.ini ");
  // A temporary file that cannot be moved leaves the old version at the backup.
  EXPECT_EQ(ReplaceFile(path.c_str(), dir.file("gone").c_str()), 258);
  EXPECT_EQ(read_file(dir.file("r.bak")), "new");
  EXPECT_EQ(ReplaceFile(dir.file("none.ini").c_str(), tmp.c_str()), -1);
}

TEST(IniWriteSteps, UpdateAndAppendOnTheirOwn) {
  TempDir dir;
  std::string path = dir.write("u.ini", "[S]\nk=1\n");
  std::string tmp = dir.file("u.tmp");
  EXPECT_EQ(UpdateValue("S", "k", "2", path.c_str(), tmp.c_str()), 0);
  EXPECT_EQ(read_file(path), "[S]\nk=2\n");
  // A section that isn't there is appended to the file, so the one call covers both ways of
  // writing.
  EXPECT_EQ(UpdateValue("N", "k", "3", path.c_str(), tmp.c_str()), 0);
  EXPECT_EQ(read_file(path), "[S]\nk=2\n\n[N]\nk=3\n");
  EXPECT_FALSE(file_exists(tmp));
  EXPECT_EQ(UpdateValue("S", "k", "2", dir.file("none").c_str(), tmp.c_str()), 260);
  EXPECT_EQ(UpdateValue("S", "k", "2", path.c_str(), dir.file("no/such").c_str()), 7);
  EXPECT_EQ(ktr::testkit::ini_directory_listing(dir.path()), "u.ini ");
  // A planted link at the temporary path is not followed.
  std::string victim = dir.write("victim", "keep");
  ASSERT_EQ(::symlink(victim.c_str(), tmp.c_str()), 0);
  EXPECT_EQ(UpdateValue("S", "k", "9", path.c_str(), tmp.c_str()), 7);
  EXPECT_EQ(read_file(victim), "keep");
  std::string fresh = dir.file("a.ini");
  EXPECT_EQ(AppendValue("S", "k", nullptr, fresh.c_str()), 264);
  EXPECT_EQ(AppendValue("S", "k", "v", fresh.c_str()), 0);
  EXPECT_EQ(AppendValue("T", "j", "w", fresh.c_str()), 0);
  EXPECT_EQ(read_file(fresh), "[S]\nk=v\n\n[T]\nj=w\n");
  EXPECT_EQ(AppendValue("S", "k", "v", dir.path().c_str()), 7);
}

}  // namespace

namespace {

TEST(IniWorkPaths, TheDirectoryOfAPath) {
  struct Case {
    const char* path;
    bool ok;
    const char* directory;
  };
  // Without a slash the directory is ".", and for a file in the root it keeps the "/". A path
  // ending in a slash has no file name and is refused.
  for (const Case& c : {Case{"/x/y.ini", true, "/x"}, Case{"y.ini", true, "."}, Case{"/y.ini", true, "/"},
                        Case{"a/b/c.ini", true, "a/b"}, Case{"/x/", false, ""}, Case{"/", false, ""}}) {
    char directory[512] = "";
    EXPECT_EQ(ktr::ini::split_directory(c.path, directory), c.ok) << c.path;
    if (c.ok) {
      EXPECT_STREQ(directory, c.directory) << c.path;
    }
  }
  // The three results fit the length plus 257 with a floor of 512: 254 gives 511 and is raised,
  // 255 gives exactly 512, and 300 gives 557.
  EXPECT_EQ(ktr::ini::work_buffer_size(254), 512u);
  EXPECT_EQ(ktr::ini::work_buffer_size(255), 512u);
  EXPECT_EQ(ktr::ini::work_buffer_size(300), 557u);
}

}  // namespace
