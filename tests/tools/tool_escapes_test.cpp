// What the tool prints from firmware, devices and logs reaches a terminal:
// on a server whose texts carry escape sequences, no control byte gets
// through raw. Text output shows each as \xHH; JSON escapes it as \u00hh.
#include <gtest/gtest.h>

#include <string>

#include <cstdio>
#include <cstdlib>

#include "testkit/temp_dir.h"
#include "tools/tool_run.h"

extern "C" {
#include "ktrbasctl/safe_text.h"
}

namespace {

using ktr::testkit::json_value;
using ktr::testkit::SimServerRun;

// True when text holds a C0 control other than the line feed and the tab that
// the tool's own layout uses (a tab inside a text is escaped: see the table
// below), DEL, or a byte
// of a C1 control (raw 0x80 to 0x9F that is not part of a longer UTF-8 text).
bool has_raw_control(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return true;
    if (c >= 0x80 && c < 0xA0 && (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0xC0)) return true;
  }
  return false;
}

std::string put_text(const std::string& bytes) {
  char* data = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&data, &size);
  ctl_put_text_n(out, bytes.data(), bytes.size());
  std::fclose(out);
  std::string written(data, size);
  std::free(data);
  return written;
}

TEST(Tool_escapes_text, ControlBytesAndBrokenUtf8BecomeEscapesPrintableTextStays) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Quon Solberic X224", "Quon Solberic X224"},
      {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},  // UTF-8 as it is
      {"\x1b[2J", "\\x1B[2J"},
      {"a\tb\nc\rd", "a\\x09b\\x0Ac\\x0Dd"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x7f", "\\x7F"},
      {"\xC2\x9B" "1m", "\\xC2\\x9B1m"},   // a C1 control written as UTF-8
      {"\xC2\xA0", "\xC2\xA0"},             // the first printable code point after them
      {"caf\xE9", "caf\\xE9"},              // Latin-1, not UTF-8
      {"\xE2\x82", "\\xE2\\x82"},          // a sequence cut short
  };
  for (const Case& c : cases) EXPECT_EQ(put_text(c.in), c.out) << c.in;
}

class Tool_escapes : public ::testing::Test {
 protected:
  void SetUp() override { server.env["KTRBASCTL_SIM_MODEL"] = "hostile"; }
  SimServerRun server;
};

TEST_F(Tool_escapes, TextOutputShowsControlBytesAsVisibleEscapes) {
  struct Case {
    std::vector<std::string> args;
    std::string shown;  // a line, or part of one, as the output must hold it
  };
  const Case cases[] = {
      {{"info"}, "System:           Quon Solberic\\x1B[2J\\x1B[HX224\n"},
      {{"info"}, "BIOS version:     2.9.1\\x1B]0;owned\\x07\n"},
      {{"bios", "version"}, "2.9.1\\x1B]0;owned\\x07\n"},
      {{"smbios", "show", "system"}, "\tProduct Name: Solberic\\x1B[2J\\x1B[HX224\n"},
      {{"smbios", "show", "bios"}, "\tVersion: 2.9.1\\x1B]0;owned\\x07\n"},
      {{"smbios", "show", "--raw", "system"}, "    2: Solberic\\x1B[2J\\x1B[HX224\n"},
      {{"smbios", "show", "--raw", "bios"}, "    2: 2.9.1\\x1B]0;owned\\x07\n"},
      // A lone byte that is no UTF-8 (here a C1 control) is shown the same way.
      {{"pci", "vpd", "02:00.0"}, "  SN: QSN\\x1B[8m0091\\x9B\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    auto result = server.run(c.args);
    ASSERT_EQ(result.exit, 0) << result.err;
    EXPECT_NE(result.out.find(c.shown), std::string::npos) << result.out;
    EXPECT_FALSE(has_raw_control(result.out)) << result.out;
  }
}

TEST_F(Tool_escapes, JsonOutputEscapesControlBytesAsJsonDoes) {
  auto info = server.run({"--json", "info"});
  ASSERT_EQ(info.exit, 0) << info.err;
  EXPECT_FALSE(has_raw_control(info.out)) << info.out;
  EXPECT_NE(info.out.find("\"bios_version\":\"2.9.1\\u001b]0;owned\\u0007\""), std::string::npos) << info.out;
  // The document still gives back the firmware's own bytes.
  EXPECT_EQ(json_value(info.out, "d['product'] == 'Solberic\\x1b[2J\\x1b[HX224'"), "true");

  auto vpd = server.run({"--json", "pci", "vpd", "02:00.0"});
  ASSERT_EQ(vpd.exit, 0) << vpd.err;
  EXPECT_FALSE(has_raw_control(vpd.out)) << vpd.out;
  EXPECT_NE(vpd.out.find("QSN\\u001b[8m0091\\u009b"), std::string::npos) << vpd.out;
}

// Replaces the first from in the file at path with to; false when it is not there.
bool patch_file(const std::string& path, const std::string& from, const std::string& to) {
  std::string content = ktr::testkit::read_file(path);
  size_t at = content.find(from);
  if (at == std::string::npos) return false;
  content.replace(at, from.size(), to);
  return ktr::testkit::write_file(path, content);
}

// The UCS-2 (little-endian) form of an ASCII text, as the text log holds it.
std::string ucs2(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST_F(Tool_escapes, LogTextFromTheFileIsEscapedInBothLogs) {
  // The library refuses control bytes in an event it logs, but the log files
  // lie in a folder that other accounts of the suite may write: the events
  // are planted in the files.
  ASSERT_EQ(server.run({"log", "append", "--source", "Storage", "Disk ok MARK done"}).exit, 0);
  const std::string folder = server.server_root() + "/var/log/ktrbas/log/";
  const std::string planted = "\x1b]0;pwned\x07\x1b[2J\r";
  ASSERT_TRUE(patch_file(folder + "ktsys32.xml", "MARK", planted));
  ASSERT_TRUE(patch_file(folder + "ktsys32.xml", "<Source>Storage", "<Source>Stor\x1b[1mage"));
  ASSERT_TRUE(patch_file(folder + "ktsys32.log", ucs2("MARK"), ucs2(planted)));
  const std::string shown = "Disk ok \\x1B]0;pwned\\x07\\x1B[2J\\x0D done";
  for (bool text : {false, true}) {
    SCOPED_TRACE(text ? "text log" : "XML log");
    std::vector<std::string> args = {"log", "show"};
    if (text) args.emplace_back("--text");
    auto show = server.run(args);
    ASSERT_EQ(show.exit, 0) << show.err;
    EXPECT_FALSE(has_raw_control(show.out)) << show.out;
    EXPECT_NE(show.out.find(shown), std::string::npos) << show.out;
    if (!text) {
      EXPECT_NE(show.out.find("(Stor\\x1B[1mage)\n"), std::string::npos) << show.out;
    }
    args.insert(args.begin(), "--json");
    auto json = server.run(args);
    ASSERT_EQ(json.exit, 0) << json.err;
    EXPECT_FALSE(has_raw_control(json.out)) << json.out;
    EXPECT_NE(json.out.find("Disk ok \\u001b]0;pwned\\u0007\\u001b[2J\\r done"), std::string::npos) << json.out;
  }
}

TEST_F(Tool_escapes, IniValuesAndNamesAreEscapedToo) {
  ASSERT_EQ(server.run({"ini", "set", "Settings", "Banner", "x\x1b]2;t\x07y"}).exit, 0);
  auto value = server.run({"ini", "get", "Settings", "Banner"});
  ASSERT_EQ(value.exit, 0) << value.err;
  EXPECT_EQ(value.out, "x\\x1B]2;t\\x07y\n");
  ASSERT_EQ(server.run({"ini", "set", "Settings", "K\x1b[1m", "1"}).exit, 0);
  auto keys = server.run({"ini", "get", "Settings"});
  ASSERT_EQ(keys.exit, 0) << keys.err;
  EXPECT_NE(keys.out.find("K\\x1B[1m\n"), std::string::npos) << keys.out;
  EXPECT_FALSE(has_raw_control(keys.out)) << keys.out;
}

}  // namespace
