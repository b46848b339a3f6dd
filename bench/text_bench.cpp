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

// About 1 MiB of text made of the pieces, repeated.
std::string repeated(std::initializer_list<const char*> pieces) {
  std::string t;
  // The size is tested only between whole rounds, so no character is cut and the text may run
  // slightly past 1 MiB. Four emoji of 4 bytes make 16 per round, which lands on exactly 1048576
  // after 65536 rounds.
  while (t.size() < (1u << 20))
    for (const char* p : pieces) t += p;
  return t;
}

// A text to convert both ways, its UCS-2 form, and the iconv name of that
// form: UCS-2 where all is in the Basic Multilingual Plane, UTF-16 (the
// library's surrogate pairs) where not.
struct Corpus {
  const char* label;
  // The names end in LE because iconv then writes no byte order mark, which would break the byte
  // comparison with units.
  const char* ucs2Charset;
  std::string text;
  std::vector<u16> units;  // terminator included
};

Corpus make_corpus(const char* label, const char* charset, std::string text) {
  // One unit per byte is enough: characters of 1 to 3 bytes take one unit, those of 4 bytes take
  // two. The extra unit is for the terminator.
  std::vector<u16> u(text.size() + 1);
  // Counted in bytes: the room going in, the bytes written coming out. The emoji text of 1048576
  // bytes comes back as 1048578, that is 524288 units and the terminator.
  u32 size = static_cast<u32>(u.size() * 2);
  if (UTF8StrToUCS2Str(u.data(), &size, text.c_str()) != 0) bench::setup_failed("UTF8StrToUCS2Str");
  u.resize(size / 2);
  return {label, charset, std::move(text), std::move(u)};
}

// Built on the first call, which the registration below makes before main, and unchanged
// afterwards. The cases keep pointers to its elements, so the vector must neither move nor grow.
const std::vector<Corpus>& corpora() {
  static const std::vector<Corpus> all = [] {
    std::vector<Corpus> c;
    // Several scripts, changing every few characters: ASCII, accented Latin,
    // Greek, Cyrillic, Hebrew, CJK.
    c.push_back(make_corpus("1MiB", "UCS-2LE",
                            repeated({"Temperature probe ", "déjà vu crème brûlée ", "Ελληνικά κείμενο ",
                                      "Русский текст ", "עברית ", "中文字符测试 ", "日本語のテキスト ", "123\n"})));
    // French prose: ASCII with an accented letter every few words.
    c.push_back(make_corpus("latin_1MiB", "UCS-2LE",
                            repeated({"Température élevée près du disque numéro deux, ",
                                      "vérifiez l'état du ventilateur à côté ", "çà et là. "})));
    // Characters outside the Basic Multilingual Plane only: surrogate pairs.
    c.push_back(make_corpus("emoji_1MiB", "UTF-16LE",
                            repeated({"\xF0\x9F\x98\x80", "\xF0\x9F\x9A\x80", "\xF0\x9F\x94\xA5", "\xF0\x9F\x91\x8D"})));
    return c;
  }();
  return all;
}

// glibc's converter for one direction, opened once as a service would.
struct Iconv {
  // iconv_open takes the target first and reports failure as -1 cast to its handle type, not as
  // null.
  Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {
    if (cd == reinterpret_cast<iconv_t>(-1)) bench::setup_failed(std::string("iconv_open ") + from);
  }
  ~Iconv() { iconv_close(cd); }
  // Converts in (inBytes bytes) to out; the bytes written.
  size_t run(const void* in, size_t inBytes, void* out, size_t outBytes) const {
    // Puts the descriptor back in its initial state, so that one call leaves nothing behind for
    // the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(static_cast<const char*>(in));
    char* dst = static_cast<char*>(out);
    size_t room = outBytes;
    // iconv advances the pointers and counts down inBytes and room, so all four are local to this
    // call. Invalid or cut-off input and a full output all give -1 and end the run.
    if (iconv(cd, &src, &inBytes, &dst, &room) == static_cast<size_t>(-1)) bench::setup_failed("iconv");
    return outBytes - room;
  }
  iconv_t cd;
};

// Both sides convert the same input, terminator included, into an output
// buffer allocated once outside the loop.
void to_ucs2_ktrbas(benchmark::State& state, const Corpus* c) {
  std::vector<u16> out(c->text.size() + 1);
  for (auto _ : state) {
    // Set anew on each pass, as the call replaces it with the size it wrote.
    u32 size = static_cast<u32>(out.size() * 2);
    benchmark::DoNotOptimize(UTF8StrToUCS2Str(out.data(), &size, c->text.c_str()));
    benchmark::ClobberMemory();
  }
  // Both directions count the UTF-8 bytes without the terminator, so their throughputs can be
  // compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c->text.size()));
}

void to_ucs2_iconv(benchmark::State& state, const Corpus* c) {
  Iconv conv(c->ucs2Charset, "UTF-8");
  std::vector<u16> out(c->text.size() + 1);
  // The terminator is converted too, so the result should match units byte for byte, as
  // make_corpus got it from the library.
  size_t got = conv.run(c->text.c_str(), c->text.size() + 1, out.data(), out.size() * 2);
  if (got != c->units.size() * 2 || std::memcmp(out.data(), c->units.data(), got) != 0)
    bench::setup_failed("iconv and UTF8StrToUCS2Str disagree");
  for (auto _ : state) {
    benchmark::DoNotOptimize(conv.run(c->text.c_str(), c->text.size() + 1, out.data(), out.size() * 2));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c->text.size()));
}

void to_utf8_ktrbas(benchmark::State& state, const Corpus* c) {
  std::vector<char> out(c->text.size() + 1);
  u32 first = static_cast<u32>(out.size());
  if (UCS2StrToUTF8Str(out.data(), &first, c->units.data()) != 0 || std::strcmp(out.data(), c->text.c_str()) != 0)
    bench::setup_failed("UCS2StrToUTF8Str does not give the text back");
  for (auto _ : state) {
    u32 size = static_cast<u32>(out.size());
    benchmark::DoNotOptimize(UCS2StrToUTF8Str(out.data(), &size, c->units.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c->text.size()));
}

void to_utf8_iconv(benchmark::State& state, const Corpus* c) {
  Iconv conv("UTF-8", c->ucs2Charset);
  std::vector<char> out(c->text.size() + 1);
  size_t got = conv.run(c->units.data(), c->units.size() * 2, out.data(), out.size());
  if (got != c->text.size() + 1 || std::memcmp(out.data(), c->text.c_str(), got) != 0)
    bench::setup_failed("iconv does not give the text back");
  for (auto _ : state) {
    benchmark::DoNotOptimize(conv.run(c->units.data(), c->units.size() * 2, out.data(), out.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c->text.size()));
}

// One format with its argument, called through both engines.
struct FormatCase {
  const char* label;
  const char* format;
  // Both pointers take only buffer, size and format; the value to print is built into the function
  // behind them.
  int (*glibc)(char*, size_t, const char*);
  s32 (*ours)(char*, u32, const char*);
};

// A value given as a template argument yields a plain function for the table below. Doubles are
// not allowed there before C++20, so they get functions of their own.
template <typename Arg, Arg kValue>
int glibc_with(char* b, size_t n, const char* f) { return std::snprintf(b, n, f, kValue); }
template <typename Arg, Arg kValue>
s32 ours_with(char* b, u32 n, const char* f) { return OSsnprintf(b, n, f, kValue); }

const char kWord[] = "management agent";
int glibc_string(char* b, size_t n, const char* f) { return std::snprintf(b, n, f, kWord); }
s32 ours_string(char* b, u32 n, const char* f) { return OSsnprintf(b, n, f, kWord); }
int glibc_double(char* b, size_t n, const char* f) { return std::snprintf(b, n, f, 31415.926535); }
s32 ours_double(char* b, u32 n, const char* f) { return OSsnprintf(b, n, f, 31415.926535); }

// The expected texts are "-1234567", "management agent", "0000BEEF" and "31415.927", all well
// within the 64-byte buffers.
const FormatCase kFormats[] = {
    {"d", "%d", glibc_with<int, -1234567>, ours_with<int, -1234567>},
    {"s", "%s", glibc_string, ours_string},
    {"08X", "%08X", glibc_with<unsigned, 0xBEEFu>, ours_with<unsigned, 0xBEEFu>},
    {".3f", "%.3f", glibc_double, ours_double},
};

void check_format(const FormatCase& c) {
  // The formatted output is timed with its lock in place; without it the run stops here.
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
    // Decided at compile time, so the loop holds just one of the calls and no branch.
    if constexpr (kOurs) {
      benchmark::DoNotOptimize(c->ours(out, sizeof out, c->format));
    } else {
      benchmark::DoNotOptimize(c->glibc(out, sizeof out, c->format));
    }
    benchmark::ClobberMemory();
  }
}

const bool registered = [] {
  for (const Corpus& c : corpora()) {
    bench::add(bench::name("utf8_to_ucs2", "ktrbas", c.label), &to_ucs2_ktrbas, &c);
    bench::add(bench::name("utf8_to_ucs2", "iconv", c.label), &to_ucs2_iconv, &c);
    bench::add(bench::name("ucs2_to_utf8", "ktrbas", c.label), &to_utf8_ktrbas, &c);
    bench::add(bench::name("ucs2_to_utf8", "iconv", c.label), &to_utf8_iconv, &c);
  }
  for (const FormatCase& c : kFormats) {
    bench::add(bench::name("snprintf", "ktrbas", c.label), &format_case<true>, &c);
    bench::add(bench::name("snprintf", "glibc", c.label), &format_case<false>, &c);
  }
  return true;
}();

}  // namespace
