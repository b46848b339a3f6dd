// Setting, adding and deleting keys and sections: the file before, the
// operation and the file after, byte for byte.
#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>
#include <ktrbas/support/filelock.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testkit/child_process.h"
#include "testkit/ini_env.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::file_exists;
using ktr::testkit::IniEnv;
using ktr::testkit::read_file;
using ktr::testkit::write_file;

// Stands for "no file" in both before and after. It is compared by content, so no case may use
// this text as real file content.
constexpr const char* kMissing = "<missing>";

// One edit with its expected result. A null value deletes the key, and a null key together with it
// deletes the whole section.
struct EditCase {
  const char* name;
  std::string before;  // kMissing: no file
  const char* section;
  const char* key;
  const char* value;  // nullptr: delete
  s32 status;
  std::string after;
};

// A case prints as its name: GoogleTest would otherwise dump the record's
// bytes, with the unused room of its strings.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

s32 edit(const EditCase& c, const std::string& path) {
  // The size counts the terminator, so the empty string has size 1 and is stored as an empty
  // value, while a null value has size 0, the form that deletes.
  u32 size = c.value != nullptr ? static_cast<u32>(std::strlen(c.value)) + 1 : 0;
  return WriteINIFileValue_astring(c.section, c.key, c.value, size, path.c_str(), TRUE);
}

class IniEdit : public ::testing::TestWithParam<EditCase> {
 protected:
  IniEnv env_;
};

// Runs one row: puts the file in place, makes the edit, then compares the status, the bytes and
// the directory listing. The listing catches leftovers that the file's own content would not show.
TEST_P(IniEdit, ChangesExactlyWhatItShould) {
  const EditCase& c = GetParam();
  std::string path = env_.path("edit.ini");
  // With kMissing nothing is created, so the writer itself meets the absent file.
  if (c.before != kMissing) {
    ASSERT_TRUE(write_file(path, c.before));
  }
  EXPECT_EQ(edit(c, path), c.status);
  if (c.after == kMissing) {
    EXPECT_FALSE(file_exists(path));
  } else {
    EXPECT_EQ(read_file(path), c.after);
  }
  // Nothing but the file (and no backup or temporary file) remains.
  EXPECT_EQ(ktr::testkit::ini_directory_listing(env_.dir().path()),
            c.after == kMissing ? ".ipc " : ".ipc edit.ini ");
}

// A new key goes after the section's last key. Blank and comment lines behind that key are held
// back until a key or a header follows: before [T], b=2 lands ahead of "# about T", but a later
// z=2 lets the held lines pass first. Appending a section to a file with content starts with one
// line feed, which makes a blank line or merely ends an unterminated one. Deleting a section drops
// its blank and ";" lines but keeps a "#" comment before the next header. Deleting an absent key
// succeeds; an absent section or file gives 264.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniEdit,
    ::testing::Values(
        EditCase{"new_file", kMissing, "S", "k", "v", 0, "[S]\nk=v\n"},
        EditCase{"new_section_appended", "[A]\na=1\n", "S", "k", "v", 0, "[A]\na=1\n\n[S]\nk=v\n"},
        EditCase{"new_section_after_unterminated_line", "[A]\na=1", "S", "k", "v", 0, "[A]\na=1\n[S]\nk=v\n"},
        EditCase{"new_section_in_empty_file", "", "S", "k", "v", 0, "[S]\nk=v\n"},
        EditCase{"replace_in_place", "[S]\na=1\nk=old\nz=2\n", "S", "k", "new", 0, "[S]\na=1\nk=new\nz=2\n"},
        EditCase{"add_before_blank_and_comment", "[S]\na=1\n\n# about T\n[T]\nt=1\n", "S", "b", "2", 0,
                 "[S]\na=1\nb=2\n\n# about T\n[T]\nt=1\n"},
        EditCase{"add_before_next_header", "[S]\na=1\n[T]\n", "S", "b", "2", 0, "[S]\na=1\nb=2\n[T]\n"},
        EditCase{"add_keeps_trailing_blanks_and_comments", "[S]\na=1\n\n;end\n", "S", "b", "2", 0,
                 "[S]\na=1\nb=2\n\n;end\n"},
        EditCase{"add_after_unterminated_last_line", "[S]\na=1", "S", "b", "2", 0, "[S]\na=1\nb=2\n"},
        EditCase{"add_after_unterminated_header", "[S]", "S", "b", "2", 0, "[S]\nb=2\n"},
        EditCase{"add_to_empty_section", "[S]\n[T]\nt=1\n", "S", "b", "2", 0, "[S]\nb=2\n[T]\nt=1\n"},
        EditCase{"replace_indented_line", "[S]\n   k=1\n", "S", "k", "2", 0, "[S]\nk=2\n"},
        EditCase{"blank_before_equals_is_another_key", "[S]\nk = 1\n", "S", "k", "2", 0, "[S]\nk = 1\nk=2\n"},
        EditCase{"line_without_equals_is_a_key", "[S]\nk\nz=1\n", "S", "k", "2", 0, "[S]\nk=2\nz=1\n"},
        EditCase{"indented_comment_is_held", "[S]\na=1\n  #x=1\n[T]\n", "S", "b", "2", 0,
                 "[S]\na=1\nb=2\n  #x=1\n[T]\n"},
        EditCase{"held_lines_between_keys_pass", "[S]\na=1\n\n#c\nz=2\n", "S", "b", "3", 0,
                 "[S]\na=1\n\n#c\nz=2\nb=3\n"},
        EditCase{"only_first_duplicate_replaced", "[S]\nk=1\nk=2\n", "S", "k", "3", 0, "[S]\nk=3\nk=2\n"},
        EditCase{"first_of_two_sections", "[S]\na=1\n[S]\nk=2\n", "S", "k", "3", 0, "[S]\na=1\nk=3\n[S]\nk=2\n"},
        EditCase{"crlf_lines_pass_unchanged", "[S]\r\na=1\r\n[T]\r\n", "S", "b", "2", 0,
                 "[S]\r\na=1\r\nb=2\n[T]\r\n"},
        EditCase{"nul_bytes_pass_unchanged", std::string("[S]\nx=a\0b\nk=1\n", 14), "S", "k", "2", 0,
                 std::string("[S]\nx=a\0b\nk=2\n", 14)},
        EditCase{"empty_value", "[S]\nk=1\n", "S", "k", "", 0, "[S]\nk=\n"},
        EditCase{"delete_key", "[S]\na=1\nk=2\nz=3\n", "S", "k", nullptr, 0, "[S]\na=1\nz=3\n"},
        EditCase{"delete_first_duplicate_only", "[S]\nk=1\nk=2\n", "S", "k", nullptr, 0, "[S]\nk=2\n"},
        EditCase{"delete_absent_key_changes_nothing", "[S]\na=1\n\n#c\n", "S", "k", nullptr, 0, "[S]\na=1\n\n#c\n"},
        EditCase{"delete_key_of_missing_section", "[A]\na=1\n", "S", "k", nullptr, 264, "[A]\na=1\n"},
        EditCase{"delete_in_missing_file", kMissing, "S", "k", nullptr, 264, kMissing},
        EditCase{"delete_section", "[A]\na=1\n[S]\nk=1\n\n;gone\n[T]\nt=1\n", "S", nullptr, nullptr, 0,
                 "[A]\na=1\n[T]\nt=1\n"},
        EditCase{"delete_section_keeps_hash_comment", "[S]\nk=1\n\n# T follows\n[T]\nt=1\n", "S", nullptr, nullptr, 0,
                 "# T follows\n[T]\nt=1\n"},
        EditCase{"delete_last_section", "[A]\na=1\n[S]\nk=1\n", "S", nullptr, nullptr, 0, "[A]\na=1\n"},
        EditCase{"delete_section_before_indented_header", "[S]\nk=1\n  [T]\nt=1\n", "S", nullptr, nullptr, 0,
                 "  [T]\nt=1\n"},
        EditCase{"delete_missing_section", "[A]\na=1\n", "S", nullptr, nullptr, 264, "[A]\na=1\n"},
        EditCase{"malformed_header_before_section", "[A\n[S]\nk=1\n", "S", "k", "2", 261, "[A\n[S]\nk=1\n"},
        EditCase{"malformed_header_is_a_section_end", "[S]\nk=1\n[T\n", "S", "b", "2", 0, "[S]\nk=1\nb=2\n[T\n"}),
    [](const ::testing::TestParamInfo<EditCase>& param) { return std::string(param.param.name); });

class IniWriter : public ::testing::Test {
 protected:
  IniEnv env_;
};

// Checks the limits from both sides: names of 255 characters and values of 8192 pass, one more of
// either is refused, with 2 for a name and 264 for a value.
TEST_F(IniWriter, SizesAndLengthsAreChecked) {
  std::string path = env_.path("limits.ini");
  const char* p = path.c_str();
  std::string name255(255, 's');
  std::string name256(256, 's');
  std::string value8192(8192, 'v');
  std::string value8193(8193, 'v');
  // The size must be the string length plus one. For "v" that is 2, so both 1 and 3 are refused.
  EXPECT_EQ(WriteINIFileValue_astring("S", "k", "v", 1, p, TRUE), 264);
  EXPECT_EQ(WriteINIFileValue_astring("S", "k", "v", 3, p, TRUE), 264);
  EXPECT_EQ(WriteINIFileValue_astring("S", "k", nullptr, 1, p, TRUE), 264);
  EXPECT_EQ(WriteINIFileValue_astring("S", "k", value8193.c_str(), 8194, p, TRUE), 264);
  EXPECT_EQ(WriteINIFileValue_astring(name256.c_str(), "k", "v", 2, p, TRUE), 2);
  EXPECT_EQ(WriteINIFileValue_astring("S", name256.c_str(), "v", 2, p, TRUE), 2);
  EXPECT_EQ(WriteINIFileValue_astring(nullptr, "k", "v", 2, p, TRUE), 2);
  EXPECT_EQ(WriteINIFileValue_astring("S", "k", "v", 2, nullptr, TRUE), 2);
  EXPECT_EQ(WriteINIFileValue_astring("S", "k", "v", 2, "", TRUE), 2);
  // The arguments are checked before the file is touched, so no refused call has created it.
  EXPECT_FALSE(file_exists(path));
  // An unterminated value is measured only within its declared size.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  // No zero lies within the four declared bytes, so the value is refused.
  EXPECT_EQ(WriteINIFileValue_astring("S", "k", unterminated, 4, p, TRUE), 264);
  // Both names and the value are at their limits at once, which makes the longest key line: 255 +
  // 1 + 8192 characters and the line feed.
  EXPECT_EQ(WriteINIFileValue_astring(name255.c_str(), name255.c_str(), value8192.c_str(), 8193, p, TRUE), 0);
  EXPECT_EQ(read_file(path), "[" + name255 + "]\n" + name255 + "=" + value8192 + "\n");
  // Exactly the longest value and its terminator, so the reader must also cope with a buffer that
  // has no byte to spare.
  char back[8193];
  u32 size = sizeof back;
  EXPECT_EQ(ReadINIFileValue_astring(name255.c_str(), name255.c_str(), back, &size, nullptr, 0, p, TRUE), 0);
  EXPECT_EQ(std::string(back), value8192);
}

// The format has no escapes here, so text that would change the structure of the file has to be
// refused instead of stored.
TEST_F(IniWriter, NamesAndValuesThatTheFormatCannotHoldAreRefused) {
  std::string path = env_.path("inject.ini");
  ASSERT_TRUE(write_file(path, "[S]\nk=1\n"));
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    s32 status;
  };
  // The first value would add a section [Admin] with a key of its own if its line feeds were
  // written. A section may not hold "]" or a line feed, and a key may not hold "=" or a line feed
  // nor begin with "[", "#", ";", a space or a tab. The last case has a null value, so names are
  // checked for deletions too.
  for (const Case& c : {Case{"S", "k", "1\n[Admin]\npassword=x", 264}, Case{"S]x", "k", "v", 2},
                        Case{"S\n", "k", "v", 2}, Case{"S", "a=b", "v", 2}, Case{"S", "k\nz", "v", 2},
                        Case{"S", "[T]", "v", 2}, Case{"S", "#k", "v", 2}, Case{"S", ";k", "v", 2},
                        Case{"S", " k", "v", 2}, Case{"S", "\tk", nullptr, 2}}) {
    u32 size = c.value != nullptr ? static_cast<u32>(std::strlen(c.value)) + 1 : 0;
    EXPECT_EQ(WriteINIFileValue_astring(c.section, c.key, c.value, size, path.c_str(), TRUE), c.status) << c.key;
  }
  EXPECT_EQ(read_file(path), "[S]\nk=1\n");
  // The empty key and values with carriage returns or other bytes are stored.
  EXPECT_EQ(WriteINIFileValue_astring("S", "", "e\r", 3, path.c_str(), TRUE), 0);
  // A bracket inside a key is harmless because only the start of a line makes it a header. The
  // line is split at its first "=", so the value may begin with another one.
  EXPECT_EQ(WriteINIFileValue_astring("S", "k[1]", "=#;[", 5, path.c_str(), TRUE), 0);
  EXPECT_EQ(read_file(path), "[S]\nk=1\n=e\r\nk[1]==#;[\n");
}

TEST_F(IniWriter, BadInputPassesThroughARewriteUnchanged) {
  // Bytes of every value but the format's own, on one line without a line feed.
  std::string junk;
  for (int i = 0; i < 5000; ++i) {
    // 7919 is odd, so each run of 256 steps passes through all 256 byte values once, in the same
    // order on every run of the test.
    char c = static_cast<char>((i * 7919 + 13) & 0xFF);
    // The format's own characters and zero become x, so the junk stays a single line that is no
    // header, comment or key named k.
    junk += std::strchr("[#;=\n\r \t", c) != nullptr || c == '\0' ? 'x' : c;
  }
  // Far longer than the longest line the writer itself can produce, 255 + 1 + 8192 characters, so
  // copying must not depend on that limit.
  std::string longLine(100 * 1024, 'x');
  // The length is given because the literal contains zero bytes; without it the string would end
  // after the "a".
  std::string nuls("a\0\0\0=\0\n", 7);
  std::string path = env_.path("junk.ini");
  struct Case {
    std::string before;
    std::string after;
  };
  // In the first case the junk line is ended before k=2 is added. In the others only the line of k
  // is replaced: it gets a plain line feed even among CRLF lines, which keep theirs.
  for (const Case& c : {
           Case{"[S]\n" + junk, "[S]\n" + junk + "\nk=2\n"},
           Case{"[S]\nk=1\n" + longLine + "\nz=2\n", "[S]\nk=2\n" + longLine + "\nz=2\n"},
           Case{"[S]\n" + nuls + "k=1\n", "[S]\n" + nuls + "k=2\n"},
           Case{"[S]\r\nk=1\r\nz=2\r\n", "[S]\r\nk=2\nz=2\r\n"},
       }) {
    ASSERT_TRUE(write_file(path, c.before));
    EXPECT_EQ(WriteINIFileValue_astring("S", "k", "2", 2, path.c_str(), TRUE), KTR_SUCCESS);
    EXPECT_EQ(read_file(path), c.after);
  }
}

// Here the format's characters stay in, so the junk may contain a malformed header. The test
// therefore accepts either of two results, but no partly changed file.
TEST_F(IniWriter, RawBinaryJunkIsRewrittenOrLeftAlone) {
  std::string junk;
  for (int i = 0; i < 20000; ++i) junk += static_cast<char>((i * 7919 + 13) & 0xFF);
  std::string path = env_.path("raw.ini");
  ASSERT_TRUE(write_file(path, junk));
  s32 status = WriteINIFileValue_astring("S", "k", "2", 2, path.c_str(), TRUE);
  std::string now = read_file(path);
  if (status == KTR_SUCCESS) {
    // On success the junk must still be the start of the file, byte for byte, with the new text
    // only behind it.
    EXPECT_EQ(now.substr(0, junk.size()), junk);
  } else {
    // A bad header stops the search for the section, and then nothing may have been written.
    EXPECT_EQ(status, KTR_INI_BAD_SECTION);
    EXPECT_EQ(now, junk);
  }
  EXPECT_EQ(ktr::testkit::ini_directory_listing(env_.dir().path()), ".ipc raw.ini ");
}

TEST_F(IniWriter, LockStatusesArePassedThrough) {
  std::string path = env_.path("busy.ini");
  ASSERT_TRUE(write_file(path, "[S]\nk=1\n"));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The lock is held in another process, so the calls below meet a real conflict between
  // processes.
  ktr::testkit::ChildProcess holder([&] {
    ktr::testkit::ini_fresh_locks_in_child();
    void* lock = SUPTMiscFileLockCreate(path.c_str());
    if (lock == nullptr || SUPTMiscFileLock(lock, 1, TRUE) != KTR_SUCCESS) return 10;
    char byte = 1;
    // The byte is sent only once the lock is held. Without it the parent could write before the
    // child has locked, and the timeouts would not occur.
    if (::write(ready[1], &byte, 1) != 1) return 11;
    ::pause();
    return 0;
  });
  char byte = 0;
  // Blocks until the child reports that it holds the lock.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_EQ(WriteINIFileValue_astring("S", "k", "2", 2, path.c_str(), FALSE), KTR_TIMED_OUT);
  // 2 is not taken as TRUE; the call times out just as it does with FALSE.
  EXPECT_EQ(WriteINIFileValue_astring("S", "k", "2", 2, path.c_str(), 2), KTR_TIMED_OUT);
  // Readers share the lock with the holder.
  char value[8];
  u32 size = sizeof value;
  EXPECT_EQ(ReadINIFileValue_astring("S", "k", value, &size, nullptr, 0, path.c_str(), FALSE), KTR_SUCCESS);
  // The holder sleeps in pause and would not let go by itself. Killing it ends its hold on the
  // lock, and waiting for it makes sure that it is gone before the last write.
  holder.kill(SIGKILL);
  holder.wait();
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(read_file(path), "[S]\nk=1\n");
  // The same call that timed out above now succeeds, so a holder that was killed leaves no lasting
  // lock.
  EXPECT_EQ(WriteINIFileValue_astring("S", "k", "2", 2, path.c_str(), FALSE), KTR_SUCCESS);
}

std::string keys_file(int keys) {
  std::string text = "[S]\n";
  for (int i = 0; i < keys; ++i) text += "k" + std::to_string(i) + "=" + std::string(10, 'v') + "\n";
  return text;
}

TEST_F(IniWriter, AFullDiskLeavesTheFileAsItWas) {
  std::string path = env_.path("full.ini");
  struct Case {
    const char* section;
    int keys;
    // Room the temporary file has beyond the old file's size (negative: less).
    long room;
  };
  // A rewrite whose temporary file cannot grow, an append cut off midway; a
  // file of several write blocks whose rewrite fails in its first half.
  for (const Case& c : {Case{"S", 100, 8}, Case{"Other", 100, 8}, Case{"S", 12000, -120000}, Case{"S", 12000, 8}}) {
    SCOPED_TRACE(std::string(c.section) + " " + std::to_string(c.keys) + " " + std::to_string(c.room));
    std::string before = keys_file(c.keys);
    ASSERT_TRUE(write_file(path, before));
    int code = ktr::testkit::run_in_child([&] {
      ktr::testkit::ini_fresh_locks_in_child();
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(static_cast<long>(before.size()) + c.room);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 98;
      std::string value(40, 'x');
      return WriteINIFileValue_astring(c.section, "new", value.c_str(), 41, path.c_str(), TRUE);
    });
    EXPECT_EQ(code, KTR_WRITE_FAILED);
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(ktr::testkit::ini_directory_listing(env_.dir().path()), ".ipc full.ini ");
  }
}

// The temporary file is written in blocks: a file of several of them comes
// out whole, whichever key changes.
TEST_F(IniWriter, ARewriteOfManyBlocksKeepsEveryLine) {
  std::string path = env_.path("large.ini");
  const std::string before = keys_file(12000);
  ASSERT_GT(before.size(), 3u * 64 * 1024);
  struct Case {
    const char* key;
    const char* value;
    std::string after;
  };
  std::string middle = before;
  middle.replace(middle.find("\nk6000=") + 7, 10, "changed");
  const Case cases[] = {
      {"k6000", "changed", middle},
      {"k11999", nullptr, before.substr(0, before.find("k11999="))},
      {"added", "1", before + "added=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(write_file(path, before));
    u32 size = c.value != nullptr ? static_cast<u32>(std::strlen(c.value)) + 1 : 0;
    ASSERT_EQ(WriteINIFileValue_astring("S", c.key, c.value, size, path.c_str(), TRUE), KTR_SUCCESS);
    EXPECT_EQ(read_file(path), c.after);
  }
}

// Such a path names no file. It is refused before any directory is created for it.
TEST_F(IniWriter, PathsEndingInASlashAreRefused) {
  std::string path = env_.path("sub") + "/";
  EXPECT_EQ(WriteINIFileValue_astring("S", "k", "v", 2, path.c_str(), TRUE), 2);
  EXPECT_FALSE(file_exists(env_.path("sub")));
}

TEST_F(IniWriter, MissingDirectoryIsCreatedOneLevel) {
  std::string path = env_.path("conf/one.ini");
  ASSERT_EQ(WriteINIFileValue_astring("S", "k", "v", 2, path.c_str(), TRUE), 0);
  // The missing parent directory is made with mode 0755.
  EXPECT_EQ(ktr::testkit::ini_file_mode(env_.path("conf")), 0755);
  EXPECT_EQ(read_file(path), "[S]\nk=v\n");
  // Two levels are missing here, a and a/b, and only one would be created, so the call fails.
  EXPECT_EQ(WriteINIFileValue_astring("S", "k", "v", 2, env_.path("a/b/two.ini").c_str(), TRUE), -1);
}

// A bare file name has no directory part. The first call creates the file and the second replaces
// a value in it, so both ways must work without one.
TEST_F(IniWriter, FileInTheCurrentDirectory) {
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(::chdir(env_.dir().path().c_str()), 0);
  s32 first = WriteINIFileValue_astring("S", "k", "1", 2, "here.ini", TRUE);
  s32 second = WriteINIFileValue_astring("S", "k", "2", 2, "here.ini", TRUE);
  // The working directory belongs to the whole process, so it is restored before the two statuses
  // are checked.
  ASSERT_EQ(::chdir(saved), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(read_file(env_.path("here.ini")), "[S]\nk=2\n");
}

TEST_F(IniWriter, ModesOfNewAndRewrittenFiles) {
  // Under this mask a plainly created file would be 0600. The expected 0644 shows that the writer
  // sets the mode itself.
  mode_t savedMask = ::umask(077);
  std::string fresh = env_.path("fresh.ini");
  EXPECT_EQ(WriteINIFileValue_astring("S", "k", "v", 2, fresh.c_str(), TRUE), 0);
  EXPECT_EQ(ktr::testkit::ini_file_mode(fresh), 0644);
  struct Case {
    int before;
    int after;
  };
  // The read, write and sticky bits are kept, while the execute and set-user-ID bits are dropped:
  // 0755 becomes 0644 and 04666 becomes 0666.
  for (const Case& c : {Case{0755, 0644}, Case{01644, 01644}, Case{0600, 0600}, Case{04666, 0666}}) {
    std::string path = env_.path("mode.ini");
    // The fresh content also removes section N from the turn before, so the second write appends
    // it again each time.
    ASSERT_TRUE(write_file(path, "[S]\nk=1\n"));
    ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.before)), 0);
    EXPECT_EQ(WriteINIFileValue_astring("S", "k", "2", 2, path.c_str(), TRUE), 0);
    EXPECT_EQ(ktr::testkit::ini_file_mode(path), c.after) << std::oct << c.before;
    // Appending a section keeps the mode the same way.
    ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.before)), 0);
    // The mode was set back first because the rewrite above may have changed it, as from 0755 to
    // 0644.
    EXPECT_EQ(WriteINIFileValue_astring("N", "k", "2", 2, path.c_str(), TRUE), 0);
    EXPECT_EQ(ktr::testkit::ini_file_mode(path), c.after) << std::oct << c.before;
  }
  ::umask(savedMask);
}

// A .bak file with the same stem counts as the last complete state. It replaces the half-done file
// before the edit, which is why j=1 is in the result and k changes from 1 to 2.
TEST_F(IniWriter, ABackupIsMovedBackBeforeTheChange) {
  std::string path = env_.path("cfg.ini");
  ASSERT_TRUE(write_file(path, "[S]\nk=half-done\n"));
  ASSERT_TRUE(write_file(env_.path("cfg.bak"), "[S]\nk=1\nj=1\n"));
  EXPECT_EQ(WriteINIFileValue_astring("S", "k", "2", 2, path.c_str(), TRUE), 0);
  EXPECT_EQ(read_file(path), "[S]\nk=2\nj=1\n");
  EXPECT_FALSE(file_exists(env_.path("cfg.bak")));
}

TEST_F(IniWriter, ADirectoryAtThePathIsNotRewritten) {
  std::string path = env_.path("dir.ini");
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  EXPECT_EQ(WriteINIFileValue_astring("S", "k", "v", 2, path.c_str(), TRUE), KTR_CANNOT_OPEN_FOR_READ);
  // The refused write leaves no temporary file beside the directory.
  EXPECT_EQ(ktr::testkit::ini_directory_listing(env_.dir().path()), ".ipc dir.ini ");
}

// A null key asks for the deletion of the section even when a value comes with it. Nothing may be
// created or appended for it, so the absent section gives 264.
TEST_F(IniWriter, DeletingASectionWithAValueForAMissingFileAppendsNothing) {
  std::string path = env_.path("nokey.ini");
  EXPECT_EQ(WriteINIFileValue_astring("S", nullptr, "v", 2, path.c_str(), TRUE), 264);
  EXPECT_FALSE(file_exists(path));
  ASSERT_TRUE(write_file(path, "[A]\na=1\n"));
  EXPECT_EQ(WriteINIFileValue_astring("S", nullptr, "v", 2, path.c_str(), TRUE), 264);
  EXPECT_EQ(read_file(path), "[A]\na=1\n");
}

TEST_F(IniWriter, WrittenValuesReadBack) {
  std::string path = env_.path("round.ini");
  const char* p = path.c_str();
  for (int i = 0; i < 50; ++i) {
    // i % 2 and i % 7 together repeat every 14 turns, so the first 14 writes add seven keys to
    // each section and the other 36 replace values.
    std::string key = "key" + std::to_string(i % 7);
    std::string value = "value " + std::to_string(i);
    ASSERT_EQ(WriteINIFileValue_astring(i % 2 ? "A" : "B", key.c_str(), value.c_str(),
                                        static_cast<u32>(value.size() + 1), p, TRUE),
              0);
    char back[64];
    // Set anew in each turn, since the reader overwrites it with the size of the value it found.
    u32 size = sizeof back;
    ASSERT_EQ(ReadINIFileValue_astring(i % 2 ? "A" : "B", key.c_str(), back, &size, nullptr, 0, p, TRUE), 0);
    EXPECT_EQ(std::string(back), value);
  }
  char list[256];
  u32 size = sizeof list;
  ASSERT_EQ(ReadINIFileValue_astring("A", nullptr, list, &size, nullptr, 0, p, TRUE), 0);
  // A null key lists the keys of the section: seven names of four characters with a terminator
  // each, and one more zero that ends the list, 36 bytes.
  EXPECT_EQ(size, 5u * 7 + 1);
}

}  // namespace
