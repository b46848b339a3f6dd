/*
 * Builds the environment a sweep row's call works in and turns its outcome into text that can be
 * compared. make_bed picks one Bed subclass by setting, and each bed owns its scratch folder and
 * whatever machine it simulates, so destroying the bed takes them down. The module, rack, APM and
 * SMI beds attach while they are constructed and abort the process if that fails, so no row runs
 * on a bed that failed to attach.
 */
#include "oom/sweep_bed.h"

#include <ktrbas/device/module.h>
#include <ktrbas/support/memory.h>

#include <cstdlib>

#include "device/module_lifecycle.h"
#include "sim/installed_host.h"
#include "sim/rack_server_profile.h"
#include "support/registration_path.h"
#include "sim/base_driver.h"
#include "sim/calling_interface_firmware.h"
#include "testkit/biosapm_apm_machine.h"
#include "testkit/devframe_machine.h"
#include "testkit/eventlog_env.h"
#include "testkit/temp_dir.h"

namespace ktr::oom {
namespace {

class PlainBed : public Bed {
 public:
  std::string file(const std::string& name) const override { return dir_.file(name); }
  std::string log_dir() const override { return dir_.file("log"); }

 private:
  testkit::TempDir dir_;
};

class SupportBed : public Bed {
 public:
  std::string file(const std::string& name) const override { return env_.scratch(name); }
  std::string log_dir() const override { return env_.log_dir(); }
  sim::SimHost* machine() override { return &env_.machine(); }

 private:
  testkit::EventLogEnv env_;
};

class ModuleBed : public Bed {
 public:
  ModuleBed() { attach(); }
  std::string file(const std::string& name) const override { return machine_.root.file(name); }
  std::string log_dir() const override { return machine_.root.file("log"); }
  sim::SimHost* machine() override { return &machine_.machine; }

 protected:
  struct Deferred {};
  // For a bed that adds devices to the machine before the module attaches.
  explicit ModuleBed(Deferred) {}
  void attach() {
    if (!machine_.attach_module()) std::abort();
  }
  testkit::DevframeMachine machine_;
};

class RackBed : public Bed {
 public:
  // The members are complete before this body runs, so the attach finds the rack profile set up
  // and the machine installed.
  RackBed() {
    if (ktr::module_attach() != TRUE) std::abort();
  }
  // Runs before the members are destroyed, so the module detaches while its machine still exists.
  // It loops because the attach count may stand above one, and a single detach would leave the
  // module attached for the next bed.
  ~RackBed() override {
    while (modAttachCountG > 0) ktr::module_detach();
    ktr::release_registration_path();
  }
  std::string file(const std::string& name) const override { return dir_.file(name); }
  std::string log_dir() const override { return server_.log_folder(); }
  sim::SimHost* machine() override { return &machine_; }

 private:
  testkit::TempDir dir_;
  sim::SimHost machine_;
  // Declaration order matters here: the profile is built from machine_ and dir_, so both must come
  // before it.
  sim::RackServerProfile server_{machine_, dir_.path()};
  sim::InstalledHost installed_{machine_};
};

class ApmBed : public Bed {
 public:
  ApmBed() {
    if (machine_.attach_on_rtc_route(0xDA) != TRUE) std::abort();
    machine_.handler->on_command([](std::vector<u8>& smi) { smi[1] = 0; });
  }
  std::string file(const std::string& name) const override { return machine_.sim.root.file(name); }
  std::string log_dir() const override { return machine_.sim.root.file("log"); }
  sim::SimHost* machine() override { return &machine_.sim.machine; }

 private:
  testkit::ApmMachine machine_;
};

// The base driver's device node and calling-interface firmware: class 1,
// select 2 answers with result 0x42; any other command is not handled.
class SmiBed : public ModuleBed {
 public:
  // Deferred keeps the base constructor from attaching. The order is then machine, driver_,
  // firmware_, the command handler and last the attach, so the module finds the device node
  // already there.
  SmiBed() : ModuleBed(Deferred{}) {
    firmware_.handle(1, 2, [](sim::CallingInterfaceFirmware::Call& call) {
      call.res[0] = 0;
      call.res[1] = 0x42;
    });
    attach();
  }

 private:
  static sim::BaseDriver::Options node_only() {
    sim::BaseDriver::Options options;
    options.sysfs = false;
    return options;
  }
  sim::BaseDriver driver_{machine_.machine, node_only()};
  sim::CallingInterfaceFirmware firmware_{driver_};
};

}  // namespace

std::unique_ptr<Bed> make_bed(Setting setting) {
  switch (setting) {
    case Setting::Support:
      return std::make_unique<SupportBed>();
    case Setting::Module:
      return std::make_unique<ModuleBed>();
    case Setting::Rack:
      return std::make_unique<RackBed>();
    case Setting::Apm:
      return std::make_unique<ApmBed>();
    case Setting::Smi:
      return std::make_unique<SmiBed>();
    case Setting::None:
      break;
  }
  // Reached for None, and also for a value that matches no case.
  return std::make_unique<PlainBed>();
}

std::string status(s32 value) { return std::to_string(value); }

std::string pointer(const void* value) { return value == nullptr ? "NULL" : "ptr"; }

std::string text_of(const char* value) {
  if (value == nullptr) return "NULL";
  // The copy must be made before the free below; the caller's pointer is dead once this returns.
  std::string out = std::string("text:") + value;
  SMFreeMem(const_cast<char*>(value));
  return out;
}

std::string file_or_none(const std::string& path) {
  // An empty file gives an empty string, which stays distinct from a missing one.
  return testkit::file_exists(path) ? testkit::read_file(path) : "<none>";
}

}  // namespace ktr::oom
