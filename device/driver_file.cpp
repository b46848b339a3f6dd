/*
 * Owns one descriptor and moves text or bytes through it with calls to the host layer. The
 * descriptor is the only state: a negative value means not open, and reads and writes then fail
 * without a host call. Reads and writes interrupted by a signal are repeated. The parsers at the
 * end turn text into 32-bit numbers.
 */
#include "device/driver_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/host.h"

namespace ktr {

// O_CLOEXEC keeps the descriptor from passing to a program started by exec.
DriverFile::DriverFile(const char* path, int access) : fd_(host().open(path, access | O_CLOEXEC, 0)) {}

DriverFile::~DriverFile() { close(); }

DriverFile::DriverFile(DriverFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

DriverFile& DriverFile::operator=(DriverFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void DriverFile::close() {
  if (fd_ < 0) return;
  host().close(fd_);
  fd_ = -1;
}

bool DriverFile::write_text(const char* text) {
  if (fd_ < 0) return false;
  size_t length = std::strlen(text);
  ssize_t written;
  do {
    written = host().write(fd_, text, length);
  } while (written < 0 && errno == EINTR);
  // A short write counts as failure and is not resumed, as the rest would arrive as a second
  // store.
  return written >= 0 && static_cast<size_t>(written) == length;
}

bool DriverFile::write_number_line(u32 value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u\n", value);  // NOLINT(cert-err33-c): 16 bytes hold any u32 line
  return write_text(text);
}

bool DriverFile::write_all(const void* bytes, u32 length) {
  if (fd_ < 0) return false;
  const auto* next = static_cast<const u8*>(bytes);
  u32 left = length;
  while (left > 0) {
    ssize_t written = host().write(fd_, next, left);
    if (written < 0 && errno == EINTR) continue;
    // Zero is treated as failure, or a driver that takes nothing would keep the loop running.
    if (written <= 0) return false;
    next += written;
    left -= static_cast<u32>(written);
  }
  return true;
}

u32 DriverFile::read_up_to(void* bytes, u32 length) {
  if (fd_ < 0) return 0;
  auto* next = static_cast<u8*>(bytes);
  u32 got = 0;
  while (got < length) {
    ssize_t n = host().read(fd_, next + got, length - got);
    if (n < 0 && errno == EINTR) continue;
    // An error ends the loop just as end of data does; bytes already read still count.
    if (n <= 0) break;
    got += static_cast<u32>(n);
  }
  return got;
}

bool DriverFile::read_text(char* text, size_t capacity) {
  if (capacity == 0) return false;
  text[0] = '\0';
  if (fd_ < 0) return false;
  size_t got = 0;
  // One byte stays free for the NUL: capacity 8 reads at most 7, and longer text is cut with true
  // returned.
  while (got + 1 < capacity) {
    ssize_t n = host().read(fd_, text + got, capacity - 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  text[got] = '\0';
  return true;
}

bool DriverFile::rewind() { return fd_ >= 0 && host().lseek(fd_, 0, SEEK_SET) == 0; }

namespace {

bool parse_digits(const char* text, int base, u32* value) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  if (base == 16 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  const char* end = text + std::strlen(text);
  u32 parsed = 0;
  auto [stop, error] = std::from_chars(text, end, parsed, base);
  // Text after the digits is ignored, so "0x1F" and a newline in base 16 gives 31; 4294967296 in
  // base 10 is out of range and leaves the caller's value untouched.
  if (error != std::errc{} || stop == text) return false;
  *value = parsed;
  return true;
}

}  // namespace

bool parse_decimal(const char* text, u32* value) { return parse_digits(text, 10, value); }

bool parse_hex(const char* text, u32* value) { return parse_digits(text, 16, value); }

}  // namespace ktr
