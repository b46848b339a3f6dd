// info on the simulated rack server, and on this machine's real hardware
// path, where the device cannot attach.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tools/tool_run.h"

namespace {

using ktr::testkit::json_value;
using ktr::testkit::real_tool;
using ktr::testkit::run_program;
using ktr::testkit::SimServerRun;

// True when at least one of the three registration files exists. The two real-hardware tests then
// skip, because their expected output holds only where the device cannot attach.
bool registration_present() {
  struct stat st;
  return ::stat("/etc/zureg.ini", &st) == 0 || ::stat("/etc/cim/quon/kivcli/zureg.cfg", &st) == 0 ||
         ::stat("/usr/lib/ext/quon/zureg.cfg", &st) == 0;
}

TEST(Tool_info, TheRackServerAsAnAdministratorSeesIt) {
  SimServerRun server;
  auto info = server.run({"info"});
  ASSERT_EQ(info.exit, 0) << info.err;
  EXPECT_TRUE(info.err.empty()) << info.err;
  const char* const lines[] = {
      "Library:          libktrbas 9.3.1\n",
      "API version:      9.3.1\n",
      "OS type:          Linux (3)\n",
      "Device path:      user mode, base driver device file\n",
      "SMBIOS source:    BIOS window\n",
      "Driver version:   9.31\n",
      "SMBIOS version:   2.7\n",
      "System:           Quon Solberic X224\n",
      "System ID:        0x0A5B (two-byte)\n",
      "System family:    11\n",
      "BIOS version:     2.9.1\n",
      "Service tag:      7KX3M42\n",
      "Asset tag:        RACK-A17-U22\n",
      "CPU positions:    0x00000055\n",
  };
  std::string expected;
  for (const char* line : lines) expected += line;
  EXPECT_EQ(info.out, expected);
}

TEST(Tool_info, JsonCarriesTheSameFacts) {
  SimServerRun server;
  auto info = server.run({"--json", "info"});
  ASSERT_EQ(info.exit, 0) << info.err;
  struct {
    const char* expression;
    const char* value;
  } fields[] = {
      {"d['command']", "info"},           {"d['api_version']", "9.3.1"},
      {"d['os_type']", "3"},              {"d['device_path']", "user mode, base driver device file"},
      {"d['smbios_version']", "2.7"},     {"d['manufacturer']", "Quon"},
      {"d['product']", "Solberic X224"},  {"d['system_id']", "254"},
      {"d['two_byte_system_id']", "2651"}, {"d['family_code']", "11"},
      {"d['bios_version']", "2.9.1"},     {"d['service_tag']", "7KX3M42"},
      {"d['asset_tag']", "RACK-A17-U22"}, {"d['cpu_position_bitmap']", "85"},
      {"d['smbios_source']", "bios_window"},
  };
  for (const auto& f : fields) EXPECT_EQ(json_value(info.out, f.expression), f.value) << f.expression;
}

// Each firmware shape of the simulated server, by option and by variable:
// where the table came from, the version and BIOS version it gives, and the
// tags, which live in CMOS: a kernel in lockdown refuses the ports, so they
// are not available there (not sixteen bytes of 0xFF).
TEST(Tool_info, EachFirmwareShapeNamesItsSource) {
  struct Case {
    const char* shape;
    const char* source;
    const char* key;
    const char* smbios;
    bool tags;
  };
  const Case cases[] = {
      {"legacy", "BIOS window", "bios_window", "2.7", true},
      {"smbios3", "BIOS window", "bios_window", "3.2", true},
      {"uefi", "EFI table address", "efi_table_address", "3.2", true},
      {"lockdown", "kernel DMI export", "kernel_dmi_export", "3.2", false},
  };
  const std::string unread = "(not available: KTR_FAILED, ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    SimServerRun server;
    auto info = server.run({"--sim-firmware", c.shape, "info"});
    ASSERT_EQ(info.exit, 0) << info.err;
    EXPECT_NE(info.out.find(std::string("SMBIOS source:    ") + c.source + "\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(std::string("SMBIOS version:   ") + c.smbios + "\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("BIOS version:     2.9.1\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Service tag:      " + (c.tags ? "7KX3M42\n" : unread)), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Asset tag:        " + (c.tags ? "RACK-A17-U22\n" : unread)), std::string::npos) << info.out;
    server.env["KTRBASCTL_SIM_FIRMWARE"] = c.shape;
    auto json = server.run({"--json", "info"});
    ASSERT_EQ(json.exit, 0) << json.err;
    EXPECT_EQ(json_value(json.out, "d['smbios_source']"), c.key);
    EXPECT_EQ(json_value(json.out, "d['smbios_version']"), c.smbios);
    EXPECT_EQ(json_value(json.out, "d['service_tag']"), c.tags ? "7KX3M42" : "null");
    EXPECT_EQ(json_value(json.out, "d['asset_tag']"), c.tags ? "RACK-A17-U22" : "null");
    // The tag command fails the same way, rather than print the bytes.
    auto tag = server.run({"tag", "asset"});
    EXPECT_EQ(tag.exit, c.tags ? 0 : 1) << tag.out << tag.err;
    EXPECT_EQ(tag.out, c.tags ? "RACK-A17-U22\n" : "");
  }
}

// No table anywhere: every source tried is named with its reason, and the
// exit status is that of a device that did not attach.
TEST(Tool_info, WithoutATableEachSourceTriedSaysWhy) {
  SimServerRun server;
  auto info = server.run({"--sim-firmware", "lockdown-noexport", "info"});
  EXPECT_EQ(info.exit, 3) << info.err;
  const char* const lines =
      "Device path:      not attached\n"
      "SMBIOS tried:     BIOS window 0x000F0000: /dev/mem: Operation not permitted: the kernel may be in lockdown\n"
      "                  EFI table address 0x7B6F0000: /dev/mem: Operation not permitted: the kernel may be in "
      "lockdown\n"
      "                  firmware device file: /dev/char/mem/smbios: No such file or directory\n"
      "                  kernel DMI export: /sys/firmware/dmi/tables: No such file or directory\n";
  EXPECT_NE(info.out.find(lines), std::string::npos) << info.out;
  EXPECT_NE(info.err.find("IsModuleDeviceAttached failed"), std::string::npos) << info.err;
  auto json = server.run({"--json", "--sim-firmware", "lockdown-noexport", "info"});
  EXPECT_EQ(json.exit, 3);
  EXPECT_EQ(json_value(json.out, "[t['source'] for t in d['smbios_sources_tried']]"),
            R"(["bios_window", "efi_table_address", "firmware_device_file", "kernel_dmi_export"])");
  EXPECT_EQ(json_value(json.out, "d['smbios_sources_tried'][0]['errno']"), "1");
  EXPECT_EQ(json_value(json.out, "d['smbios_source']"), "none");
}

TEST(Tool_info, AnUnknownFirmwareShapeIsAUsageError) {
  SimServerRun server;
  EXPECT_EQ(server.run({"--sim-firmware", "bios"}).exit, 2);
  server.env["KTRBASCTL_SIM_FIRMWARE"] = "coreboot";
  auto result = server.run({"info"});
  EXPECT_EQ(result.exit, 2);
  EXPECT_NE(result.err.find("legacy, smbios3, uefi, lockdown or lockdown-noexport"), std::string::npos) << result.err;
}

// The two commands are separate processes, so the new tag can reach the second one only through
// the server folder they share.
TEST(Tool_info, ChangedTagsShowInTheNextInfo) {
  SimServerRun server;
  ASSERT_EQ(server.run({"tag", "asset", "--set", "LAB-3"}).exit, 0);
  EXPECT_EQ(json_value(server.run({"--json", "info"}).out, "d['asset_tag']"), "LAB-3");
}

TEST(Tool_info, RealToolWithoutTheSuiteReportsNoDevice) {
  if (registration_present()) GTEST_SKIP() << "this machine has the suite's registration file";
  auto info = run_program(real_tool(), {"info"});
  // Info still prints what it can learn without a device: the library version and the device path
  // go to stdout, the failure goes to stderr, and the exit code is 3.
  EXPECT_EQ(info.exit, 3);
  EXPECT_NE(info.out.find("Library:          libktrbas 9.3.1\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Device path:      not attached\n"), std::string::npos);
  EXPECT_NE(info.err.find("IsModuleDeviceAttached failed: the device is not attached"), std::string::npos) << info.err;

  auto json = run_program(real_tool(), {"--json", "info"});
  EXPECT_EQ(json.exit, 3);
  EXPECT_EQ(json_value(json.out, "d['device_path']"), "not attached");
  // Without a device the key is left out of the document, not written as null or as empty text.
  // Python's False comes back as the JSON word false.
  EXPECT_EQ(json_value(json.out, "'service_tag' in d"), "false");
}

TEST(Tool_info, RealToolHardwareCommandsAllFailCleanly) {
  if (registration_present()) GTEST_SKIP() << "this machine has the suite's registration file";
  // Reading and changing commands are mixed, as both must stop at the missing device. Each entry
  // needs at least two words, because the failure message below prints command[0] and command[1].
  const std::vector<std::vector<std::string>> commands = {
      {"smbios", "list"}, {"smbios", "show", "1"}, {"tag", "service"}, {"tag", "asset", "--set", "X"},
      {"bios", "version"}, {"bios", "supported"}, {"bios", "cancel"}, {"pci", "list"},
      {"pci", "vpd", "00:00.0"}, {"cmos", "read"},
  };
  for (const auto& command : commands) {
    auto result = run_program(real_tool(), command);
    EXPECT_EQ(result.exit, 3) << command[0] << " " << command[1];
    EXPECT_NE(result.err.find("failed: the device is not attached"), std::string::npos) << result.err;
    // Unlike info, these commands must leave stdout empty when they fail, so a caller cannot take
    // partial output for a result.
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
  // The support layer's files are not there either: the status is named.
  auto log = run_program(real_tool(), {"log", "show"});
  // Log and ini fail with exit code 1 and a library status, where a missing device gives 3.
  EXPECT_EQ(log.exit, 1);
  EXPECT_NE(log.err.find("status 256 KTR_NOT_FOUND (not found)"), std::string::npos) << log.err;
  auto ini = run_program(real_tool(), {"ini", "get"});
  EXPECT_EQ(ini.exit, 1);
  EXPECT_NE(ini.err.find("KTR_NOT_FOUND"), std::string::npos) << ini.err;
}

}  // namespace
