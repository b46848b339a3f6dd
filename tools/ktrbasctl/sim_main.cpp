// ktrbasctl-sim: the same commands against the simulated rack server. The
// machine is installed before the library attaches, and the suite's files
// (registration, INI, logs) and the machine's saved state live under a root
// folder: the one named by --sim-root DIR (or KTRBASCTL_SIM_ROOT), kept
// between runs, or else a private temporary folder removed at exit.
// KTRBASCTL_SIM_MODEL=legacy picks the profile's older model, =hostile one
// whose firmware and device texts carry terminal escape sequences;
// --sim-firmware SHAPE (or KTRBASCTL_SIM_FIRMWARE) where its firmware leaves
// the tables: legacy, smbios3, uefi, lockdown or lockdown-noexport.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "device/module_lifecycle.h"
#include "sim/installed_host.h"
#include "sim/rack_server_profile.h"
#include "sim/sim_host.h"
#include "support/registration_path.h"

extern "C" int ktrbasctl_main(int argc, char** argv);

namespace {

constexpr const char* kRootOption = "--sim-root";
constexpr const char* kRootVariable = "KTRBASCTL_SIM_ROOT";
// "legacy" makes the server the older model that keeps its tags at fixed
// CMOS places.
constexpr const char* kModelVariable = "KTRBASCTL_SIM_MODEL";
constexpr const char* kFirmwareOption = "--sim-firmware";
constexpr const char* kFirmwareVariable = "KTRBASCTL_SIM_FIRMWARE";

using Firmware = ktr::sim::RackServerProfile::Firmware;
struct FirmwareShape {
  const char* name;
  Firmware firmware;
};
constexpr FirmwareShape kFirmwareShapes[] = {
    {"legacy", Firmware::legacy_bios},
    {"smbios3", Firmware::smbios3_window},
    {"uefi", Firmware::uefi},
    {"lockdown", Firmware::lockdown},
    {"lockdown-noexport", Firmware::lockdown_without_export},
};

const FirmwareShape* firmware_shape(const std::string& name) {
  for (const FirmwareShape& shape : kFirmwareShapes) {
    if (name == shape.name) return &shape;
  }
  return nullptr;
}

void usage_error(const char* text) {
  std::fprintf(stderr, "ktrbasctl: %s\nTry 'ktrbasctl --help'.\n", text);
}

// Writes the profile's BIOS image of a version to a file: the image the
// simulated server's update driver takes (sim image FILE [VERSION]).
int write_image(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    usage_error("sim image needs FILE [VERSION]");
    return 2;
  }
  const std::string version = argc == 4 ? argv[3] : ktr::sim::RackServerProfile::kBiosVersion;
  std::vector<uint8_t> image = ktr::sim::RackServerProfile::bios_image(version);
  FILE* file = std::fopen(argv[2], "wbe");
  if (file == nullptr || std::fwrite(image.data(), 1, image.size(), file) != image.size()) {
    if (file != nullptr) std::fclose(file);
    std::fprintf(stderr, "ktrbasctl: %s: cannot be written\n", argv[2]);
    return 5;
  }
  if (std::fclose(file) != 0) return 5;
  std::printf("Wrote the BIOS %s image (%zu bytes) to %s\n", version.c_str(), image.size(), argv[2]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The root folder option comes before the command.
  // The simulator's options come before the command.
  std::string root;
  std::string firmwareName;
  std::vector<char*> args(argv, argv + argc);
  for (size_t i = 1; i < args.size();) {
    bool isRoot = strcmp(args[i], kRootOption) == 0;
    bool isFirmware = strcmp(args[i], kFirmwareOption) == 0;
    if (!isRoot && !isFirmware) {
      if (args[i][0] != '-') break;
      ++i;
      continue;
    }
    if (i + 1 >= args.size()) {
      usage_error(isRoot ? "--sim-root needs a folder" : "--sim-firmware needs legacy, smbios3, uefi, lockdown or lockdown-noexport");
      return 2;
    }
    (isRoot ? root : firmwareName) = args[i + 1];
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
  }
  if (root.empty() && getenv(kRootVariable) != nullptr) root = getenv(kRootVariable);
  if (firmwareName.empty() && getenv(kFirmwareVariable) != nullptr) firmwareName = getenv(kFirmwareVariable);
  const FirmwareShape* shape = firmwareName.empty() ? &kFirmwareShapes[0] : firmware_shape(firmwareName);
  if (shape == nullptr) {
    usage_error("the simulated firmware is legacy, smbios3, uefi, lockdown or lockdown-noexport");
    return 2;
  }
  args.push_back(nullptr);
  const int count = static_cast<int>(args.size()) - 1;
  if (count == 2 && (strcmp(args[1], "--help") == 0 || strcmp(args[1], "-h") == 0)) {
    int code = ktrbasctl_main(count, args.data());
    std::printf(
        "\n"
        "This build runs against a simulated rack server:\n"
        "  --sim-root DIR        keep the server's files and state (CMOS, the staged\n"
        "                        image, logs, INI) in DIR between runs; also\n"
        "                        KTRBASCTL_SIM_ROOT. Without it each run starts afresh.\n"
        "  KTRBASCTL_SIM_MODEL   'legacy' for the older model with fixed tag places,\n"
        "                        'hostile' for firmware texts with escape sequences\n"
        "  --sim-firmware SHAPE  where the firmware leaves the SMBIOS table: legacy\n"
        "                        (BIOS area, 2.x entry point; the default), smbios3\n"
        "                        (BIOS area, 64-bit entry point only), uefi (high\n"
        "                        memory, EFI system table with SMBIOS3 only) or\n"
        "                        lockdown (no /dev/mem, /dev/port or iopl; only the\n"
        "                        kernel's DMI export) or lockdown-noexport (the same\n"
        "                        without the export: no table); also\n"
        "                        KTRBASCTL_SIM_FIRMWARE\n"
        "  sim image FILE [VERSION]   writes a BIOS image the server's update driver\n"
        "                        takes (default: the version it runs)\n");
    return code;
  }
  if (count >= 2 && strcmp(args[1], "sim") == 0) {
    if (count >= 3 && strcmp(args[2], "image") == 0) return write_image(count - 1, args.data() + 1);
    usage_error("sim needs 'image FILE [VERSION]'");
    return 2;
  }

  bool temporary = root.empty();
  std::error_code error;
  if (temporary) {
    std::string pattern = std::filesystem::temp_directory_path(error).string() + "/ktrbasctl-sim.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
      std::perror("ktrbasctl: cannot make a temporary folder");
      return 5;
    }
    root = name.data();
  } else {
    std::filesystem::create_directories(root, error);
    root = std::filesystem::absolute(root, error).string();
    if (error || !std::filesystem::is_directory(root)) {
      std::fprintf(stderr, "ktrbasctl: %s: cannot be used as the simulated server's folder\n", root.c_str());
      return 5;
    }
  }

  using Model = ktr::sim::RackServerProfile::Model;
  const char* model = getenv(kModelVariable);
  if (model != nullptr && *model != '\0' && strcmp(model, "legacy") != 0 && strcmp(model, "current") != 0 &&
      strcmp(model, "hostile") != 0) {
    usage_error("KTRBASCTL_SIM_MODEL is 'current', 'legacy' or 'hostile'");
    if (temporary) std::filesystem::remove_all(root, error);
    return 2;
  }
  int code;
  {
    ktr::sim::SimHost machine;
    Model chosen = Model::current;
    if (model != nullptr && strcmp(model, "legacy") == 0) chosen = Model::legacy_tags;
    if (model != nullptr && strcmp(model, "hostile") == 0) chosen = Model::hostile_strings;
    ktr::sim::RackServerProfile server(machine, root, chosen, shape->firmware);
    ktr::sim::InstalledHost installed(machine);
    // What the shared library's constructor does at load.
    ktr::module_attach();
    code = ktrbasctl_main(count, args.data());
    ktr::module_detach();
    ktr::release_registration_path();
    if (!temporary && !server.save_state()) {
      std::fprintf(stderr, "ktrbasctl: the simulated server's state could not be saved under %s\n", root.c_str());
    }
  }
  if (temporary) std::filesystem::remove_all(root, error);
  return code;
}
