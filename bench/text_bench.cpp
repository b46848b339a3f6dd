// UTF-8 and UCS-2 conversion beside glibc's iconv, and the formatted output
// beside glibc's snprintf.
#include <iconv.h>
#include <ktrbas/text/format.h>
#include <ktrbas/text/unicode.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_env.h"

namespace {

// About 1 MiB of text in several scripts, all in the Basic Multilingual
// Plane: ASCII, accented Latin, Greek, Cyrillic, Hebrew, CJK.
const std::string& mixed_text() {
  static const std::string text = [] {
    const char* pieces[] = {"Temperature probe ", "déjà vu crème brûlée ", "Ελληνικά κείμενο ",
                            "Русский текст ", "עברית ", "中文字符测试 ", "日本語のテキスト ", "123\n"};
    std::string t;
    while (t.size() < (1u << 20))
      for (const char* p : pieces) t += p;
    return t;
  }();
  return text;
}

const std::vector<u16>& mixed_units() {
  static const std::vector<u16> units = [] {
    const std::string& t = mixed_text();
    std::vector<u16> u(t.size() + 1);
    u32 size = static_cast<u32>(u.size() * 2);
    if (UTF8StrToUCS2Str(u.data(), &size, t.c_str()) != 0) bench::setup_failed("UTF8StrToUCS2Str");
    u.resize(size / 2);  // terminator included
    return u;
  }();
  return units;
}

// glibc's converter for one direction, opened once as a service would.
struct Iconv {
  Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {
    if (cd == reinterpret_cast<iconv_t>(-1)) bench::setup_failed(std::string("iconv_open ") + from);
  }
  ~Iconv() { iconv_close(cd); }
  // Converts in (inBytes bytes) to out; the bytes written.
  size_t run(const void* in, size_t inBytes, void* out, size_t outBytes) const {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(static_cast<const char*>(in));
    char* dst = static_cast<char*>(out);
    size_t room = outBytes;
    if (iconv(cd, &src, &inBytes, &dst, &room) == static_cast<size_t>(-1)) bench::setup_failed("iconv");
    return outBytes - room;
  }
  iconv_t cd;
};

void to_ucs2_ktrbas(benchmark::State& state) {
  const std::string& t = mixed_text();
  std::vector<u16> out(t.size() + 1);
  for (auto _ : state) {
    u32 size = static_cast<u32>(out.size() * 2);
    benchmark::DoNotOptimize(UTF8StrToUCS2Str(out.data(), &size, t.c_str()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.size()));
}

void to_ucs2_iconv(benchmark::State& state) {
  const std::string& t = mixed_text();
  const std::vector<u16>& expected = mixed_units();
  Iconv conv("UCS-2LE", "UTF-8");
  std::vector<u16> out(t.size() + 1);
  // Terminator included, as the library converts it.
  size_t got = conv.run(t.c_str(), t.size() + 1, out.data(), out.size() * 2);
  if (got != expected.size() * 2 || std::memcmp(out.data(), expected.data(), got) != 0)
    bench::setup_failed("iconv and UTF8StrToUCS2Str disagree");
  for (auto _ : state) {
    benchmark::DoNotOptimize(conv.run(t.c_str(), t.size() + 1, out.data(), out.size() * 2));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.size()));
}

void to_utf8_ktrbas(benchmark::State& state) {
  const std::vector<u16>& u = mixed_units();
  const std::string& t = mixed_text();
  std::vector<char> out(t.size() + 1);
  u32 first = static_cast<u32>(out.size());
  if (UCS2StrToUTF8Str(out.data(), &first, u.data()) != 0 || std::strcmp(out.data(), t.c_str()) != 0)
    bench::setup_failed("UCS2StrToUTF8Str does not give the text back");
  for (auto _ : state) {
    u32 size = static_cast<u32>(out.size());
    benchmark::DoNotOptimize(UCS2StrToUTF8Str(out.data(), &size, u.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.size()));
}

void to_utf8_iconv(benchmark::State& state) {
  const std::vector<u16>& u = mixed_units();
  const std::string& t = mixed_text();
  Iconv conv("UTF-8", "UCS-2LE");
  std::vector<char> out(t.size() + 1);
  size_t got = conv.run(u.data(), u.size() * 2, out.data(), out.size());
  if (got != t.size() + 1 || std::memcmp(out.data(), t.c_str(), got) != 0)
    bench::setup_failed("iconv does not give the text back");
  for (auto _ : state) {
    benchmark::DoNotOptimize(conv.run(u.data(), u.size() * 2, out.data(), out.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.size()));
}

// One format with its argument, called through both engines.
struct FormatCase {
  const char* label;
  const char* format;
  int (*glibc)(char*, size_t, const char*);
  s32 (*ours)(char*, u32, const char*);
};

template <typename Arg, Arg kValue>
int glibc_with(char* b, size_t n, const char* f) { return std::snprintf(b, n, f, kValue); }
template <typename Arg, Arg kValue>
s32 ours_with(char* b, u32 n, const char* f) { return OSsnprintf(b, n, f, kValue); }

const char kWord[] = "management agent";
int glibc_string(char* b, size_t n, const char* f) { return std::snprintf(b, n, f, kWord); }
s32 ours_string(char* b, u32 n, const char* f) { return OSsnprintf(b, n, f, kWord); }
int glibc_double(char* b, size_t n, const char* f) { return std::snprintf(b, n, f, 31415.926535); }
s32 ours_double(char* b, u32 n, const char* f) { return OSsnprintf(b, n, f, 31415.926535); }

const FormatCase kFormats[] = {
    {"d", "%d", glibc_with<int, -1234567>, ours_with<int, -1234567>},
    {"s", "%s", glibc_string, ours_string},
    {"08X", "%08X", glibc_with<unsigned, 0xBEEFu>, ours_with<unsigned, 0xBEEFu>},
    {".3f", "%.3f", glibc_double, ours_double},
};

void check_format(const FormatCase& c) {
  if (pGOSvsnprfLock == nullptr) bench::setup_failed("the format lock is not attached");
  char a[64], b[64];
  c.glibc(a, sizeof a, c.format);
  c.ours(b, sizeof b, c.format);
  if (std::strcmp(a, b) != 0) bench::setup_failed(std::string("format ") + c.format + ": " + a + " vs " + b);
}

template <bool kOurs>
void format_case(benchmark::State& state, const FormatCase* c) {
  check_format(*c);
  char out[64];
  for (auto _ : state) {
    if constexpr (kOurs) {
      benchmark::DoNotOptimize(c->ours(out, sizeof out, c->format));
    } else {
      benchmark::DoNotOptimize(c->glibc(out, sizeof out, c->format));
    }
    benchmark::ClobberMemory();
  }
}

const bool registered = [] {
  bench::add(bench::name("utf8_to_ucs2", "ktrbas", "1MiB"), &to_ucs2_ktrbas);
  bench::add(bench::name("utf8_to_ucs2", "iconv", "1MiB"), &to_ucs2_iconv);
  bench::add(bench::name("ucs2_to_utf8", "ktrbas", "1MiB"), &to_utf8_ktrbas);
  bench::add(bench::name("ucs2_to_utf8", "iconv", "1MiB"), &to_utf8_iconv);
  for (const FormatCase& c : kFormats) {
    bench::add(bench::name("snprintf", "ktrbas", c.label), &format_case<true>, &c);
    bench::add(bench::name("snprintf", "glibc", c.label), &format_case<false>, &c);
  }
  return true;
}();

}  // namespace
