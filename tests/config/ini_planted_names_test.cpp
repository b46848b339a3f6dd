// An INI folder that the suite's group may write: what another account
// plants there (a link, a hard link, a FIFO, a file of its own, a name
// swapped between the steps of a rewrite) neither redirects a root writer
// into another file, nor changes that file's mode, nor hangs the writer.
#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testkit/ini_env.h"
#include "testkit/planted_names.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::BoundedCall;
using ktr::testkit::call_bounded;
using ktr::testkit::file_state;
using ktr::testkit::FileState;
using ktr::testkit::Plant;
using ktr::testkit::RootOnlyFile;

s32 write_value(const std::string& path, const char* section, const char* key, const char* value) {
  return WriteINIFileValue_astring(section, key, value, static_cast<u32>(std::strlen(value)) + 1, path.c_str(),
                                   TRUE);
}

std::string read_value(const std::string& path, const char* section, const char* key) {
  char buffer[64] = {};
  u32 size = sizeof buffer;
  if (ReadINIFileValue_astring(section, key, buffer, &size, nullptr, 0, path.c_str(), TRUE) != KTR_SUCCESS) {
    return "<none>";
  }
  return buffer;
}

class IniPlantedNames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the writer runs as root, the planter as nobody";
    folder_ = env_.dir().file("conf");
    ASSERT_TRUE(ktr::testkit::share_folder(folder_, ktr::testkit::SharedFolder::kGroupWritable));
    ASSERT_TRUE(ktr::testkit::open_way_to(folder_ + "/app.ini"));
  }
  std::string in_folder(const std::string& name) const { return folder_ + "/" + name; }

  ktr::testkit::IniEnv env_;
  RootOnlyFile secret_;
  ktr::testkit::TempDir rootOnly_;  // where a dangling link points
  std::string folder_;
};

// The writer's own entry point, with the name planted at the file or at its
// backup. Where nothing but the plant is in the way, the status is the one
// the writer gives for a file it cannot open (260 to read, 7 to append).
TEST_F(IniPlantedNames, TheWriterNeverWritesThroughAPlantedName) {
  struct Case {
    Plant what;
    const char* at;  // "app.ini" or its backup "app.bak"
    s32 status;
    const char* app;  // the INI file afterwards, when the writer made it
  } cases[] = {
      {Plant::kLink, "app.ini", KTR_CANNOT_OPEN_FOR_READ, nullptr},
      {Plant::kDanglingLink, "app.ini", KTR_NOT_PRESENT, nullptr},
      // Read through the second name, then the append to it is refused.
      {Plant::kHardLink, "app.ini", KTR_NOT_PRESENT, nullptr},
      {Plant::kFifo, "app.ini", KTR_CANNOT_OPEN_FOR_READ, nullptr},
      {Plant::kOwnFile, "app.ini", KTR_NOT_PRESENT, nullptr},
      // A planted backup is not taken for an interrupted update's.
      {Plant::kLink, "app.bak", KTR_SUCCESS, "[S]\nk=v\n"},
      {Plant::kDanglingLink, "app.bak", KTR_SUCCESS, "[S]\nk=v\n"},
      {Plant::kFifo, "app.bak", KTR_SUCCESS, "[S]\nk=v\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ktr::testkit::plant_name(c.what)) + " at " + c.at);
    const std::string app = in_folder("app.ini");
    const std::string planted = in_folder(c.at);
    const std::string dangling = rootOnly_.file("made-by-root");
    ASSERT_TRUE(ktr::testkit::plant(c.what, planted, c.what == Plant::kDanglingLink ? dangling : secret_.path()));
    const FileState target = file_state(secret_.path());
    const FileState plantedBefore = file_state(planted);

    const BoundedCall call = call_bounded([&] { return write_value(app, "S", "k", "v"); });
    ASSERT_TRUE(call.returned) << call;
    EXPECT_EQ(call.status, c.status);
    EXPECT_EQ(file_state(secret_.path()), target);
    EXPECT_FALSE(ktr::testkit::file_exists(dangling));
    if (c.app != nullptr) {
      EXPECT_EQ(file_state(app).content, c.app);
      EXPECT_EQ(file_state(planted), plantedBefore);
    } else {
      EXPECT_EQ(file_state(app), plantedBefore);  // the planted name itself is left as it was
    }
    ::unlink(app.c_str());
    ::unlink(in_folder("app.bak").c_str());
  }
}

// The exported steps of a rewrite take the temporary file by name: a name
// swapped after GetTmpFile made it is neither emptied, nor chmod-ed, nor
// waited on, and the INI file keeps its version.
TEST_F(IniPlantedNames, ATemporaryNameSwappedBetweenTheStepsIsRefused) {
  const std::string original = "[S]\nk=1\n";
  struct Case {
    Plant what;
    bool replace;  // ReplaceFile rather than UpdateValue
    s32 status;
  } cases[] = {
      {Plant::kHardLink, false, KTR_NOT_PRESENT}, {Plant::kFifo, false, KTR_NOT_PRESENT},
      {Plant::kLink, false, KTR_NOT_PRESENT},     {Plant::kOwnFile, false, KTR_NOT_PRESENT},
      {Plant::kHardLink, true, KTR_DUPLICATE},    {Plant::kFifo, true, KTR_DUPLICATE},
      {Plant::kLink, true, KTR_DUPLICATE},        {Plant::kOwnFile, true, KTR_DUPLICATE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ktr::testkit::plant_name(c.what)) + (c.replace ? " for ReplaceFile" : " for UpdateValue"));
    const std::string app = in_folder("app.ini");
    ASSERT_TRUE(ktr::testkit::write_file(app, original));
    ASSERT_EQ(::chmod(app.c_str(), 0644), 0);
    char name[20];
    u32 size = sizeof name;
    ASSERT_EQ(GetTmpFile(folder_.c_str(), name, &size), KTR_SUCCESS);
    const std::string tmp = in_folder(name);
    // The folder's group may remove what root made in it, and put another name there.
    ASSERT_EQ(ktr::testkit::as_nobody([&] { return ::unlink(tmp.c_str()); }), 0);
    ASSERT_TRUE(ktr::testkit::plant(c.what, tmp, secret_.path()));
    const FileState target = file_state(secret_.path());
    const FileState plantedBefore = file_state(tmp);

    const BoundedCall call = call_bounded([&] {
      return c.replace ? ReplaceFile(app.c_str(), tmp.c_str()) : UpdateValue("S", "k", "2", app.c_str(), tmp.c_str());
    });
    ASSERT_TRUE(call.returned) << call;
    EXPECT_EQ(call.status, c.status);
    EXPECT_EQ(file_state(secret_.path()), target);
    EXPECT_EQ(file_state(tmp), plantedBefore);
    EXPECT_EQ(file_state(app).content, original);
    EXPECT_EQ(file_state(app).mode & 07777, 0644u);
    ::unlink(tmp.c_str());
    ::unlink(app.c_str());
  }
}

// The same steps with a temporary file of the process's own still work,
// including one that the caller made and left with content.
TEST_F(IniPlantedNames, TheStepsWorkWithTheProcesssOwnTemporaryFile) {
  const std::string app = in_folder("app.ini");
  ASSERT_TRUE(ktr::testkit::write_file(app, "[S]\nk=1\n"));
  const std::string tmp = in_folder("own.tmp");
  ASSERT_TRUE(ktr::testkit::write_file(tmp, "left over\n"));
  EXPECT_EQ(UpdateValue("S", "k", "2", app.c_str(), tmp.c_str()), KTR_SUCCESS);
  EXPECT_EQ(ktr::testkit::read_file(app), "[S]\nk=2\n");
  EXPECT_FALSE(ktr::testkit::file_exists(tmp));

  ASSERT_TRUE(ktr::testkit::write_file(tmp, "[S]\nk=3\n"));
  ASSERT_EQ(::chmod(app.c_str(), 0640), 0);
  EXPECT_EQ(ReplaceFile(app.c_str(), tmp.c_str()), KTR_SUCCESS);
  EXPECT_EQ(ktr::testkit::read_file(app), "[S]\nk=3\n");
  EXPECT_EQ(file_state(app).mode & 07777, 0640u);  // the mode set on the moved file
}

// An administrator's own link (root made it) at the INI path still leads
// the writer to the file it names, whether that file exists yet or not.
TEST_F(IniPlantedNames, RootsOwnLinkAtThePathStillWorks) {
  const std::string app = in_folder("app.ini");
  const std::string real = rootOnly_.file("real.ini");
  ASSERT_EQ(::symlink(real.c_str(), app.c_str()), 0);

  EXPECT_EQ(write_value(app, "S", "k", "v"), KTR_SUCCESS);  // made through the link
  EXPECT_EQ(ktr::testkit::read_file(real), "[S]\nk=v\n");
  EXPECT_EQ(write_value(app, "T", "x", "1"), KTR_SUCCESS);  // appended through the link
  EXPECT_EQ(ktr::testkit::read_file(real), "[S]\nk=v\n\n[T]\nx=1\n");
  EXPECT_TRUE(S_ISLNK(file_state(app).mode));
  EXPECT_EQ(write_value(app, "S", "k", "w"), KTR_SUCCESS);  // rewritten
  EXPECT_EQ(read_value(app, "S", "k"), "w");
  EXPECT_EQ(read_value(app, "T", "x"), "1");

  // A relative link made by root, leading through a second one of root's.
  const std::string chained = in_folder("chained.ini");
  ASSERT_EQ(::symlink("app2.ini", chained.c_str()), 0);
  ASSERT_EQ(::symlink(rootOnly_.file("second.ini").c_str(), in_folder("app2.ini").c_str()), 0);
  EXPECT_EQ(write_value(chained, "S", "k", "v"), KTR_SUCCESS);
  EXPECT_EQ(ktr::testkit::read_file(rootOnly_.file("second.ini")), "[S]\nk=v\n");

  // Root's links that lead round in a circle end the search, not the writer.
  const std::string circle = in_folder("circle.ini");
  ASSERT_EQ(::symlink("circle.ini", circle.c_str()), 0);
  const BoundedCall looped = call_bounded([&] { return write_value(circle, "S", "k", "v"); });
  ASSERT_TRUE(looped.returned) << looped;
  EXPECT_EQ(looped.status, KTR_NOT_PRESENT);

  // A root link leading on to nobody's link is refused at that link.
  const std::string onward = in_folder("onward.ini");
  ASSERT_TRUE(ktr::testkit::plant(Plant::kLink, in_folder("nobodys.ini"), secret_.path()));
  ASSERT_EQ(::symlink("nobodys.ini", onward.c_str()), 0);
  const FileState target = file_state(secret_.path());
  EXPECT_EQ(write_value(onward, "S", "k", "v"), KTR_CANNOT_OPEN_FOR_READ);
  EXPECT_EQ(file_state(secret_.path()), target);
}

}  // namespace
