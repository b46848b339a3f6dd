// INI reads and updates of the last key of files of growing size, beside
// GLib's key files doing the same: load and look up; load, set and save.
#include <glib.h>
#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>

#include <cstring>
#include <string>

#include "bench_env.h"
#include "testkit/temp_dir.h"

namespace {

constexpr char kSection[] = "agent";

std::string key_name(size_t i) { return "key" + std::to_string(i); }

// A file of n keys in one section after a small first section; the path.
std::string ini_file(const std::string& impl, size_t n) {
  std::string text = "[general]\nversion=9\n\n[agent]\n";
  for (size_t i = 0; i < n; ++i) text += key_name(i) + "=value of setting " + std::to_string(i) + "\n";
  // Read and write cases of one implementation and size share this path, so each case writes the
  // full text again before it starts and does not see earlier updates.
  const std::string path = bench::scratch("settings-" + impl + "-" + std::to_string(n) + ".ini");
  if (!ktr::testkit::write_file(path, text)) bench::setup_failed("writing " + path);
  return path;
}

std::string read_ktrbas(const std::string& path, const std::string& key) {
  char value[256];
  u32 size = sizeof value;
  if (ReadINIFileValue_astring(kSection, key.c_str(), value, &size, nullptr, 0, path.c_str(), TRUE) != 0)
    bench::setup_failed("ReadINIFileValue_astring " + key);
  return value;
}

std::string read_glib(const std::string& path, const std::string& key) {
  // A new key file for each call puts the parsing of the whole file inside the measured time, just
  // as a caller holding nothing but a path would pay it.
  GKeyFile* file = g_key_file_new();
  std::string out;
  if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr)) {
    // GLib hands over a copy that the caller must free; g_free accepts the null of a missing key.
    gchar* value = g_key_file_get_string(file, kSection, key.c_str(), nullptr);
    if (value != nullptr) out = value;
    g_free(value);
  }
  g_key_file_free(file);
  // An empty result stands for both a failed load and a missing key, so the files must not hold
  // empty values under the keys looked up.
  if (out.empty()) bench::setup_failed("GKeyFile lookup " + key);
  return out;
}

void write_ktrbas(const std::string& path, const std::string& key, const std::string& value) {
  // The size passed counts the terminator: "updated value A" has 15 characters and goes in as 16.
  if (WriteINIFileValue_astring(kSection, key.c_str(), value.c_str(), static_cast<u32>(value.size() + 1),
                                path.c_str(), TRUE) != 0)
    bench::setup_failed("WriteINIFileValue_astring " + key);
}

void write_glib(const std::string& path, const std::string& key, const std::string& value) {
  GKeyFile* file = g_key_file_new();
  bool ok = g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
  if (ok) {
    g_key_file_set_string(file, kSection, key.c_str(), value.c_str());
    ok = g_key_file_save_to_file(file, path.c_str(), nullptr);
  }
  g_key_file_free(file);
  if (!ok) bench::setup_failed("GKeyFile update " + key);
}

using Reader = std::string (*)(const std::string&, const std::string&);
using Writer = void (*)(const std::string&, const std::string&, const std::string&);

template <Reader Read>
void ini_read(benchmark::State& state, const char* impl, size_t n) {
  const std::string path = ini_file(impl, n);
  // Keys count from 0, so the last of 10 is key9; n must be at least 1.
  const std::string key = key_name(n - 1);
  const std::string expected = "value of setting " + std::to_string(n - 1);
  if (read_ktrbas(path, key) != expected || read_glib(path, key) != expected)
    bench::setup_failed("the readers disagree on " + path);
  for (auto _ : state) benchmark::DoNotOptimize(Read(path, key));
}

template <Writer Write>
void ini_write(benchmark::State& state, const char* impl, size_t n) {
  const std::string path = ini_file(impl, n);
  const std::string key = key_name(n - 1);
  // Two values of equal length take turns, so each timed write changes the text while the file
  // keeps its size.
  const std::string values[2] = {"updated value A", "updated value B"};
  // Each side's writes must be readable by both.
  Write(path, key, values[1]);
  if (read_ktrbas(path, key) != values[1] || read_glib(path, key) != values[1])
    bench::setup_failed("an update is not read back from " + path);
  // Starts at values[0], because the check above left values[1] in the file and the first timed
  // write should change it too.
  size_t i = 0;
  for (auto _ : state) Write(path, key, values[i++ & 1]);
  // i has gone one past the last write: after three writes (A, B, A) i is 3 and (3 - 1) & 1
  // selects A.
  if (read_ktrbas(path, key) != values[(i - 1) & 1]) bench::setup_failed("last update lost in " + path);
  // The key at the other end of the section shows that rewriting the last one kept the start.
  if (read_ktrbas(path, key_name(0)) != "value of setting 0") bench::setup_failed("first key lost in " + path);
}

const bool registered = [] {
  for (size_t n : {size_t{10}, size_t{1000}, size_t{10000}}) {
    const std::string what = std::to_string(n);
    bench::add(bench::name("ini_read", "ktrbas", what), &ini_read<read_ktrbas>, "ktrbas", n);
    bench::add(bench::name("ini_read", "gkeyfile", what), &ini_read<read_glib>, "gkeyfile", n);
    bench::add(bench::name("ini_write", "ktrbas", what), &ini_write<write_ktrbas>, "ktrbas", n);
    bench::add(bench::name("ini_write", "gkeyfile", what), &ini_write<write_glib>, "gkeyfile", n);
  }
  return true;
}();

}  // namespace
