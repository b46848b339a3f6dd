// The shipped library's formatter is its own: glibc also defines
// __vsnprintf, and neither the exported engine nor OSsnprintf may reach it.
// glibc would print "inf" where this engine prints "Inf".
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <string>

#include <ktrbas/types.h>

namespace {

// The built library lies one folder above the test executables.
std::string shared_library_path() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  std::string path(exe, static_cast<size_t>(n));
  path.erase(path.rfind('/'));
  path.erase(path.rfind('/') + 1);
  return path + "libktrbas.so.9";
}

using Engine = s32 (*)(char*, u32, booln*, const char*, va_list);
using Snprintf = s32 (*)(char*, u32, const char*, ...);

s32 call_engine(Engine engine, char* buffer, u32 size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  s32 result = engine(buffer, size, nullptr, format, args);
  va_end(args);
  return result;
}

TEST(FormatSharedLibrary, ExportedFormattersAreTheLibrarysOwn) {
  std::string path = shared_library_path();
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no built library at " << path;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto engine = reinterpret_cast<Engine>(dlsym(library, "__vsnprintf"));
  auto locked = reinterpret_cast<Engine>(dlsym(library, "OSvsnprintf"));
  auto formatter = reinterpret_cast<Snprintf>(dlsym(library, "OSsnprintf"));
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(locked, nullptr);
  ASSERT_NE(formatter, nullptr);
  char buffer[32];
  EXPECT_EQ(call_engine(engine, buffer, sizeof buffer, "%f|%d", -HUGE_VAL, 5), 6);
  EXPECT_EQ(std::string(buffer), "-Inf|5");
  EXPECT_EQ(call_engine(locked, buffer, sizeof buffer, "%e", HUGE_VAL), 3);
  EXPECT_EQ(std::string(buffer), "Inf");
  // The stored count, not the full length, also through the shipped binary.
  EXPECT_EQ(formatter(buffer, 4, "%g|%s", HUGE_VAL, "abc"), 3);
  EXPECT_EQ(std::string(buffer), "Inf");
  dlclose(library);
}

}  // namespace
