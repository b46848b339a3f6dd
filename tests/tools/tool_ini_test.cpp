// ini get|set|delete on the hardware layer's INI file and on a file named.
#include <gtest/gtest.h>

#include "tools/tool_run.h"

namespace {

using ktr::testkit::json_value;
using ktr::testkit::read_file;
using ktr::testkit::SimServerRun;
using ktr::testkit::write_file;

TEST(Tool_ini, ReadsSectionsKeysAndValuesOfTheHardwareLayersFile) {
  SimServerRun server;
  // The number of names decides what get prints: none lists the sections, a section lists its
  // keys, and a section with a key gives the value. Names are expected in file order.
  EXPECT_EQ(server.run({"ini", "get"}).out, "Settings\nWatchdog\n");
  EXPECT_EQ(server.run({"ini", "get", "Settings"}).out, "PollInterval\nLogLevel\n");
  EXPECT_EQ(server.run({"ini", "get", "Watchdog", "Timeout"}).out, "480\n");
  auto json = server.run({"--json", "ini", "get", "Settings"});
  EXPECT_EQ(json_value(json.out, "d['keys']"), "[\"PollInterval\", \"LogLevel\"]");
  // Just the end of the path is compared, because the folder in front of it belongs to this test's
  // server.
  EXPECT_EQ(json_value(json.out, "d['file'].endswith('/opt/ktrbas/ini/ktrast32.ini')"), "true");
}

TEST(Tool_ini, SetAndDeleteRewriteTheFile) {
  SimServerRun server;
  auto set = server.run({"ini", "set", "Watchdog", "Timeout", "600"});
  ASSERT_EQ(set.exit, 0) << set.err;
  // A result of 0 from rfind with start position 0 means the output begins with this text. The
  // file path that follows varies by run.
  EXPECT_EQ(set.out.rfind("Wrote [Watchdog] Timeout in ", 0), 0u) << set.out;
  EXPECT_EQ(server.run({"ini", "get", "Watchdog", "Timeout"}).out, "600\n");
  // Setting a key in a section that does not exist creates the section, and it is listed last.
  ASSERT_EQ(server.run({"ini", "set", "Alerts", "Mail", "ops@example.org"}).exit, 0);
  EXPECT_EQ(server.run({"ini", "get"}).out, "Settings\nWatchdog\nAlerts\n");
  // With a key, delete removes that key and keeps its neighbours. Without one, as for Watchdog
  // below, the whole section goes.
  ASSERT_EQ(server.run({"ini", "delete", "Settings", "LogLevel"}).exit, 0);
  EXPECT_EQ(server.run({"ini", "get", "Settings"}).out, "PollInterval\n");
  ASSERT_EQ(server.run({"ini", "delete", "Watchdog"}).exit, 0);
  auto gone = server.run({"ini", "get", "Watchdog"});
  EXPECT_EQ(gone.exit, 1);
  EXPECT_NE(gone.err.find("status 262 KTR_INI_SECTION_NOT_FOUND (the INI section was not found)"), std::string::npos)
      << gone.err;
  // A missing key in a section that exists has its own status, distinct from the missing section
  // above, though both exit with 1.
  auto key = server.run({"ini", "get", "Settings", "LogLevel"});
  EXPECT_EQ(key.exit, 1);
  EXPECT_NE(key.err.find("reading [Settings] LogLevel from "), std::string::npos);
  EXPECT_NE(key.err.find("KTR_INI_KEY_NOT_FOUND"), std::string::npos) << key.err;
}

TEST(Tool_ini, AnyFileByPath) {
  SimServerRun server;
  const std::string path = server.file("agent.ini");
  // The long value is 3000 characters, so reading it back whole shows that it is not truncated.
  ASSERT_TRUE(write_file(path, "[net]\nport=1311\nlong=" + std::string(3000, 'v') + "\n"));
  EXPECT_EQ(server.run({"ini", "get", "net", "port", "--file", path}).out, "1311\n");
  // The file option is accepted in front of the section and key as well as after them, and with an
  // equals sign or as a separate word.
  EXPECT_EQ(server.run({"ini", "get", "--file=" + path, "net", "long"}).out, std::string(3000, 'v') + "\n")
      << "a value longer than the first buffer";
  ASSERT_EQ(server.run({"ini", "set", "net", "port", "1312", "--file", path}).exit, 0);
  EXPECT_NE(read_file(path).find("port=1312\n"), std::string::npos) << read_file(path);
  auto json = server.run({"--json", "ini", "delete", "net", "long", "--file", path});
  EXPECT_EQ(json_value(json.out, "(d['command'], d['file'])"), "[\"ini delete\", \"" + path + "\"]");
  // The exact comparison shows that the edits left the section line and the other key in place,
  // and that the deleted line leaves no blank line behind.
  EXPECT_EQ(read_file(path), "[net]\nport=1312\n");
  auto missing = server.run({"ini", "get", "net", "--file", server.file("none.ini")});
  EXPECT_EQ(missing.exit, 1);
  // Just the status prefix is checked, so the test does not fix which status a missing file gives.
  EXPECT_NE(missing.err.find("KTR_"), std::string::npos) << missing.err;
}

}  // namespace
