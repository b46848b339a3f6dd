/*
 * Turns raw fuzzer bytes into typed values, stops the process when a checked property fails, and
 * gives the targets files in a scratch directory. The Input readers share one cursor, at_, so the
 * order of calls decides which bytes each value gets. Past the end numbers read as 0 and strings
 * as empty, so an input of any length still makes a complete case.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testkit/temp_dir.h"

namespace ktr::fuzz {

uint8_t Input::byte() { return at_ < size_ ? data_[at_++] : 0; }

uint16_t Input::u16le() {
  // The low byte is read in a statement of its own because the operands of | have no fixed order
  // of evaluation. Bytes 0x34 0x12 give 0x1234. The wider readers do the same.
  uint16_t lo = byte();
  return static_cast<uint16_t>(lo | byte() << 8);
}

uint32_t Input::u32le() {
  uint32_t lo = u16le();
  return lo | static_cast<uint32_t>(u16le()) << 16;
}

uint64_t Input::u64le() {
  uint64_t lo = u32le();
  return lo | static_cast<uint64_t>(u32le()) << 32;
}

// A line longer than max is still consumed up to its newline and the excess dropped, so the next
// read starts on the following line.
std::string Input::line(size_t max) {
  std::string out;
  while (at_ < size_) {
    char c = static_cast<char>(data_[at_++]);
    if (c == '\n') break;
    if (out.size() < max) out.push_back(c);
  }
  return out;
}

// Cuts at the first NUL, but the whole line is consumed: "ab", NUL, "cd" gives "ab" and "cd" is
// lost.
std::string Input::c_line(size_t max) {
  std::string out = line(max);
  return out.substr(0, out.find('\0'));
}

std::string Input::bytes(size_t n) {
  n = std::min(n, size_ - at_);
  std::string out(reinterpret_cast<const char*>(data_ + at_), n);
  at_ += n;
  return out;
}

std::string Input::rest() { return bytes(size_ - at_); }

namespace {

std::string escaped(std::string_view text) {
  std::string out;
  // The bytes are taken as unsigned so that 0xE9 prints as \xE9 and fits the buffer; a negative
  // char would be widened to eight digits. A backslash is escaped too, which keeps the output
  // unambiguous.
  for (unsigned char c : text.substr(0, 400)) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (text.size() > 400) out += "...";
  return out;
}

}  // namespace

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what, std::string_view detail) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s [%s]\n", what, escaped(detail).c_str());
  std::abort();
}

const std::string& scratch_dir() {
  // Never destroyed before the targets' own statics, which may still use it.
  static ktr::testkit::TempDir* dir = new ktr::testkit::TempDir();
  // The initializer of a local static runs once, so repeated calls register a single exit handler.
  static const bool removed_at_exit = [] {
    std::atexit([] { delete dir; });
    return true;
  }();
  (void)removed_at_exit;
  return dir->path();
}

std::string scratch_file(const std::string& name) { return scratch_dir() + "/" + name; }

bool put_file(const std::string& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    // A short write goes round again; an error or a zero count leaves done below the size, and the
    // result is false.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == content.size();
}

bool get_file(const std::string& path, std::string* content) {
  content->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) content->append(chunk, static_cast<size_t>(n));
  ::close(fd);
  // 0 is the end of the file and -1 a read error; after an error content keeps what was read so
  // far.
  return n == 0;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    ::closedir(d);
  }
  // readdir gives no fixed order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// Removes files only: unlink fails on a subdirectory, and that failure is ignored.
void empty_dir(const std::string& path) {
  for (const std::string& name : list_dir(path)) ::unlink((path + "/" + name).c_str());
}

// The views point into content, which has to outlive them. "a\n\nb\n" gives "a", "" and "b": an
// empty line counts, but a final newline adds none.
std::vector<std::string_view> split_lines(std::string_view content) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at < content.size()) {
    size_t end = content.find('\n', at);
    if (end == std::string_view::npos) end = content.size();
    lines.push_back(content.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace ktr::fuzz
