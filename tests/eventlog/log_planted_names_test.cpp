// A log folder that the suite's group may write: what another account plants
// at the logs' names (a link, a hard link, a FIFO, a file of its own) is not
// appended to, chmod-ed or waited on by a root writer, and a planted backup
// name is replaced by the rotation, never written through.
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/eventlog/xmllog.h>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "testkit/eventlog_env.h"
#include "testkit/planted_names.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::BoundedCall;
using ktr::testkit::call_bounded;
using ktr::testkit::file_state;
using ktr::testkit::FileState;
using ktr::testkit::Plant;

constexpr u32 kRoomyLimit = 0x100000;

s32 append(bool xml, const std::string& path, u32 maxSize = kRoomyLimit) {
  if (xml) return AppendToXMLLog(path.c_str(), 4, 1, 7, nullptr, "source", "what happened", nullptr, nullptr, 0, maxSize);
  return AppendToUNITXTLog(path.c_str(), 4, 1, 7, "source", "what happened", nullptr, 0, maxSize);
}

class LogPlantedNames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the logger runs as root, the planter as nobody";
    ASSERT_TRUE(ktr::testkit::share_folder(env_.log_dir(), ktr::testkit::SharedFolder::kGroupWritable));
    ASSERT_TRUE(ktr::testkit::open_way_to(env_.log_dir() + "/x"));
  }
  std::string log_of(bool xml) const { return xml ? env_.xml_log() : env_.text_log(); }

  ktr::testkit::EventLogEnv env_;
  ktr::testkit::RootOnlyFile secret_;
  ktr::testkit::TempDir rootOnly_;  // where a dangling link points
};

// The append fails as for a log that cannot be opened (-1), whatever was
// planted, and the unlocked size check before it does not wait on a FIFO.
TEST_F(LogPlantedNames, APlantedLogNameIsNotWritten) {
  const Plant plants[] = {Plant::kLink, Plant::kDanglingLink, Plant::kHardLink, Plant::kFifo, Plant::kOwnFile};
  for (bool xml : {false, true}) {
    for (Plant what : plants) {
      SCOPED_TRACE(std::string(ktr::testkit::plant_name(what)) + (xml ? " at the XML log" : " at the text log"));
      const std::string log = log_of(xml);
      const std::string dangling = rootOnly_.file("made-by-root");
      ASSERT_TRUE(ktr::testkit::plant(what, log, what == Plant::kDanglingLink ? dangling : secret_.path()));
      const FileState target = file_state(secret_.path());
      const FileState plantedBefore = file_state(log);

      const BoundedCall call = call_bounded([&] { return append(xml, log); });
      ASSERT_TRUE(call.returned) << call;
      EXPECT_EQ(call.status, KTR_FAILED);
      EXPECT_EQ(file_state(secret_.path()), target);
      EXPECT_EQ(file_state(log), plantedBefore);
      EXPECT_FALSE(ktr::testkit::file_exists(dangling));
      ::unlink(log.c_str());
    }
  }
}

// A full log is moved over whatever was planted at its backup name: the
// name is replaced, what it led to is untouched, and the new log is written.
TEST_F(LogPlantedNames, ThePlantedBackupNameIsReplacedByTheRotation) {
  const Plant plants[] = {Plant::kLink, Plant::kDanglingLink, Plant::kFifo, Plant::kOwnFile};
  for (bool xml : {false, true}) {
    for (Plant what : plants) {
      SCOPED_TRACE(std::string(ktr::testkit::plant_name(what)) + (xml ? " at the XML backup" : " at the text backup"));
      const std::string log = log_of(xml);
      std::string backup = log;
      backup.back() = '_';
      ASSERT_EQ(append(xml, log), KTR_SUCCESS);
      const std::string full = ktr::testkit::read_file(log);
      const std::string dangling = rootOnly_.file("made-by-root");
      ASSERT_TRUE(ktr::testkit::plant(what, backup, what == Plant::kDanglingLink ? dangling : secret_.path()));
      const FileState target = file_state(secret_.path());

      const BoundedCall call = call_bounded([&] { return append(xml, log, 1); });  // full: rotates
      ASSERT_TRUE(call.returned) << call;
      EXPECT_EQ(call.status, KTR_SUCCESS);
      EXPECT_EQ(file_state(secret_.path()), target);
      EXPECT_FALSE(ktr::testkit::file_exists(dangling));
      const FileState moved = file_state(backup);
      EXPECT_TRUE(S_ISREG(moved.mode));
      EXPECT_EQ(moved.owner, 0u);
      EXPECT_EQ(moved.content, full);
      EXPECT_TRUE(ktr::testkit::file_exists(log));
      ::unlink(log.c_str());
      ::unlink(backup.c_str());
    }
  }
}

}  // namespace
