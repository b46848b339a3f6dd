/*
 * Tests how "name=value" entries are read from a registration file by two readers: a call that
 * opens the file for a single name, and RegistrationLines, which loads the file once and is then
 * searched. One table of line rules runs through both, and further contents are compared between
 * them, so a change to the rules has to reach both readers. The rest covers overlong lines,
 * missing files, default values and allocation failures.
 */
#include <ktrbas/support/installpath.h>
#include <ktrbas/support/memory.h>

#include <gtest/gtest.h>

#include <string>

#include "support/alloc_fault.h"
#include "support/registration_file.h"
#include "testkit/suptframe_registration.h"

namespace {

using ktr::testkit::RegistrationRoot;

// The value of name in a registration file with content, or "<none>".
std::string lookup(const std::string& content, const char* name) {
  // Each call gets its own root, so no content carries over from one case to the next.
  RegistrationRoot root;
  root.write_system_file("/etc/reg.cfg", content);
  astring* value = SUPTMiscIPCGetConfigUTF8Value("/etc/reg.cfg", name, nullptr);
  std::string result = value ? std::string(value) : "<none>";
  // The value belongs to the caller and is freed after the copy; a null from a missing entry goes
  // through the same call.
  SMFreeMem(value);
  return result;
}

struct LineCase {
  const char* content;
  const char* name;
  const char* expected;
};

const LineCase kLineCases[] = {
      {"a.b=1\n", "a.b", "1"},
      // A blank before "=" belongs to the name.
      {"  rovazaz.vardatapath =  /var/lib/x  \n", "rovazaz.vardatapath", "<none>"},
      {"  rovazaz.vardatapath=  /var/lib/x  \n", "rovazaz.vardatapath", "/var/lib/x"},
      {"\t\tk=\tv\t\n", "k", "v"},
      {"k=last line without newline", "k", "last line without newline"},
      {"k=\n", "k", ""},
      {"# k=comment\nk=real\n", "k", "real"},
      {"  ;k=comment\n", "k", "<none>"},
      {"k no equals\nk=2\n", "k", "2"},
      {"k=first\nk=second\n", "k", "first"},
      {"K=upper\n", "k", "<none>"},
      {"k=a=b\n", "k", "a=b"},
      {"kk=1\nk=2\n", "k", "2"},
      {"", "k", "<none>"},
};

TEST(RegistrationFile, ReadsEntriesByTheLineRules) {
  for (const auto& c : kLineCases) {
    EXPECT_EQ(lookup(c.content, c.name), c.expected) << "content: " << c.content;
  }
}

// The value of name in the lines of a file with content read once, or "<none>".
std::string lookup_in_lines(const std::string& content, const char* name) {
  RegistrationRoot root;
  root.write_system_file("/etc/reg.cfg", content);
  ktr::RegistrationLines lines;
  EXPECT_EQ(lines.load("/etc/reg.cfg"), 0);
  astring* value = nullptr;
  s32 status = lines.find(name, &value);
  // Status and pointer have to agree: a value is handed out exactly when the status is 0.
  EXPECT_EQ(status == 0, value != nullptr);
  std::string result = value ? std::string(value) : "<none>";
  SMFreeMem(value);
  return result;
}

// Kept as an array because a string built from the bare pointer would stop at "k=be". Using sizeof
// minus 1 keeps the inner NUL and drops only the final one. The escape \0 ends before "f", which
// is no octal digit.
constexpr char kNulLine[] = "k=be\0fore\nk=after\n";

TEST(RegistrationFile, LinesReadOnceGiveWhatTheFileGives) {
  for (const auto& c : kLineCases) {
    EXPECT_EQ(lookup_in_lines(c.content, c.name), c.expected) << "content: " << c.content;
  }
  std::string longLine = "x=" + std::string(ktr::kRegistrationLineMax + 10, 'a') + "k=tail\n";
  // Many lines, so that the copy grows, and one with a NUL byte in it.
  std::string many;
  for (int i = 0; i < 2000; ++i) many += "n" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
  const std::string contents[] = {longLine + "k=real\n", longLine, many + "k=end\n",
                                  std::string(kNulLine, sizeof kNulLine - 1)};
  // Only agreement between the readers is checked here, including for names that a content lacks.
  for (const auto& content : contents) {
    for (const char* name : {"k", "x", "n1999", "n0"}) {
      EXPECT_EQ(lookup_in_lines(content, name), lookup(content, name)) << name;
    }
  }
  // Anchors the comparison to a known value, since two readers that both missed the last entry
  // would still agree.
  EXPECT_EQ(lookup_in_lines(many + "k=end\n", "k"), "end");
}

// A null file name counts as a missing file. After a failed load the object can still be searched:
// it reports 256 and leaves the value null.
TEST(RegistrationFile, LinesOfAFileThatCannotBeReadHoldNothing) {
  RegistrationRoot root;
  ktr::RegistrationLines lines;
  EXPECT_EQ(lines.load("/etc/missing.cfg"), 256);
  EXPECT_EQ(lines.load(nullptr), 256);
  astring* value = nullptr;
  EXPECT_EQ(lines.find("k", &value), 256);
  EXPECT_EQ(value, nullptr);
}

// The overlong line is cut, but reading resumes after its newline, so the k entry behind it is
// still found.
TEST(RegistrationFile, TheTailOfAnOverlongLineIsNotAnEntry) {
  std::string longLine = "x=" + std::string(ktr::kRegistrationLineMax + 10, 'a') + "k=tail\n";
  EXPECT_EQ(lookup(longLine + "k=real\n", "k"), "real");
  std::string value = lookup(longLine, "x");
  // Of the line, kRegistrationLineMax - 1 characters are kept; "x=" takes two of them, which
  // leaves kRegistrationLineMax - 3 for the value.
  EXPECT_EQ(value.size(), ktr::kRegistrationLineMax - 3);
}

// The default stands in for a missing entry, a missing file and a null file name alike, and a null
// default gives null. An entry that exists wins over the default.
TEST(RegistrationFile, DefaultWhenFileOrEntryIsMissing) {
  RegistrationRoot root;
  root.write_system_file("/etc/reg.cfg", "a=1\n");
  struct Case {
    const char* file;
    const char* name;
    const char* defaultValue;
    const char* expected;
  } cases[] = {
      {"/etc/reg.cfg", "b", "dflt", "dflt"},
      {"/etc/missing.cfg", "a", "dflt", "dflt"},
      {nullptr, "a", "dflt", "dflt"},
      {"/etc/reg.cfg", "b", nullptr, nullptr},
      {"/etc/missing.cfg", "a", nullptr, nullptr},
      {"/etc/reg.cfg", "a", "dflt", "1"},
  };
  for (const auto& c : cases) {
    astring* value = SUPTMiscIPCGetConfigUTF8Value(c.file, c.name, c.defaultValue);
    if (c.expected == nullptr) {
      EXPECT_EQ(value, nullptr);
    } else {
      ASSERT_NE(value, nullptr);
      EXPECT_STREQ(value, c.expected);
    }
    SMFreeMem(value);
  }
}

// A read makes two allocations, with or without a default. When the second fails the result is
// null even if "dflt" was given, so running out of memory does not pass for a missing entry.
TEST(RegistrationFile, OutOfMemoryGivesNullAndLeaksNothing) {
  RegistrationRoot root;
  root.write_system_file("/etc/reg.cfg", "a=1\n");
  for (const char* defaultValue : {static_cast<const char*>(nullptr), "dflt"}) {
    u32 total = ktr::test::sweep_allocation_failures(
        [&] { SMFreeMem(SUPTMiscIPCGetConfigUTF8Value("/etc/reg.cfg", "a", defaultValue)); },
        [](u32) {});
    EXPECT_EQ(total, 2u);
    ktr::test::fail_nth_allocation(2);
    astring* value = SUPTMiscIPCGetConfigUTF8Value("/etc/reg.cfg", "a", defaultValue);
    // Ends the fault before the assertion and the next round run.
    ktr::test::fail_nth_allocation(0);
    EXPECT_EQ(value, nullptr);
  }
}

}  // namespace
