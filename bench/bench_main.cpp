/*
 * Builds the shared setting, runs the registered benchmarks inside it and then tears it down; a
 * failed setup ends the process with status 2, while unrecognized arguments return 1 before the
 * setting exists.
 */
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench_env.h"

namespace bench {

namespace {
std::unique_ptr<ktr::testkit::EventLogEnv> gEnv;
}  // namespace

ktr::testkit::EventLogEnv& env() { return *gEnv; }

void setup_failed(const std::string& why) {
  std::fprintf(stderr, "benchmark setup failed: %s\n", why.c_str());
  std::exit(2);
}

}  // namespace bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::gEnv = std::make_unique<ktr::testkit::EventLogEnv>();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::gEnv.reset();
  return 0;
}
