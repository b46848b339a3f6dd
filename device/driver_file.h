// One kernel driver file (a sysfs attribute, a procfs file, a device node)
// opened through the Host for the length of one operation. Driver files are
// written without user-space buffering: each text write is one write(2), so
// an attribute sees every value as one store.
#pragma once

#include <fcntl.h>

#include <ktrbas/types.h>

#include <cstddef>

namespace ktr {

class DriverFile {
 public:
  DriverFile() = default;
  // Opens path with the access mode (O_RDONLY, O_WRONLY or O_RDWR).
  DriverFile(const char* path, int access);
  ~DriverFile();
  DriverFile(const DriverFile&) = delete;
  DriverFile& operator=(const DriverFile&) = delete;
  DriverFile(DriverFile&& other) noexcept;
  DriverFile& operator=(DriverFile&& other) noexcept;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void close();

  // One store of a text: true when the driver took all of it in one write.
  bool write_text(const char* text);
  // A number as "%lu\n" or "%u\n" (the same digits on this 32-bit platform).
  bool write_number_line(u32 value);
  // Data bytes, in as many writes as the driver needs: true when all went.
  bool write_all(const void* bytes, u32 length);
  // Reads until length bytes came or the driver had no more: the count read.
  u32 read_up_to(void* bytes, u32 length);
  // Reads the file's text from its current offset (at most capacity - 1
  // bytes, NUL-terminated); false on a read error.
  bool read_text(char* text, size_t capacity);
  bool rewind();

 private:
  int fd_ = -1;
};

// A text as scanf's "%lu" would take it (leading blanks, then decimal
// digits): false when no digits lead, a sign comes first or the value does
// not fit 32 bits.
bool parse_decimal(const char* text, u32* value);
// The same for "%x": hexadecimal digits, with an optional "0x" prefix.
bool parse_hex(const char* text, u32* value);

}  // namespace ktr
