// The setting every benchmark runs in: the support layer attached over a
// registration file in a temporary folder, so that the format lock, the file
// lock table, the IPC directory and the log folder are all in place.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "testkit/eventlog_env.h"

namespace bench {

// Made by main before any benchmark runs.
ktr::testkit::EventLogEnv& env();

// A file in the scratch folder of the setting.
inline std::string scratch(const std::string& name) { return env().scratch(name); }

// Names are "<family>/<implementation>/<case>"; the library's implementation
// is "ktrbas". The ratio script pairs names that differ only in the middle.
inline std::string name(const std::string& family, const std::string& impl, const std::string& what) {
  return family + "/" + impl + "/" + what;
}

// Registers body(state, args...) under name.
template <typename Body, typename... Args>
benchmark::internal::Benchmark* add(const std::string& name, Body body, Args... args) {
  return benchmark::RegisterBenchmark(name.c_str(), [body, args...](benchmark::State& state) { body(state, args...); });
}

// Fails the run loudly: a benchmark whose two sides disagree measures nothing.
[[noreturn]] void setup_failed(const std::string& why);

}  // namespace bench
