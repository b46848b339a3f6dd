#include "oom/sweep_bed.h"

#include <ktrbas/support/memory.h>

#include <cstdlib>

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
  ModuleBed() {
    if (!machine_.attach_module()) std::abort();
  }
  std::string file(const std::string& name) const override { return machine_.root.file(name); }
  std::string log_dir() const override { return machine_.root.file("log"); }
  sim::SimHost* machine() override { return &machine_.machine; }

 private:
  testkit::DevframeMachine machine_;
};

}  // namespace

std::unique_ptr<Bed> make_bed(Setting setting) {
  switch (setting) {
    case Setting::Support:
      return std::make_unique<SupportBed>();
    case Setting::Module:
      return std::make_unique<ModuleBed>();
    case Setting::None:
      break;
  }
  return std::make_unique<PlainBed>();
}

std::string status(s32 value) { return std::to_string(value); }

std::string pointer(const void* value) { return value == nullptr ? "NULL" : "ptr"; }

std::string text_of(const char* value) {
  if (value == nullptr) return "NULL";
  std::string out = std::string("text:") + value;
  SMFreeMem(const_cast<char*>(value));
  return out;
}

std::string file_or_none(const std::string& path) {
  return testkit::file_exists(path) ? testkit::read_file(path) : "<none>";
}

}  // namespace ktr::oom
