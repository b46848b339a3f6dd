// Configuration space on the VMkernel host, where functions without a kernel
// file have a text copy: one hexadecimal number per byte from register 0,
// separated by white space.
#include <ktrbas/support/memory.h>

#include <cstring>

#include "device/pci_config.h"
#include "platform/host.h"
#include "support/heap_block.h"
#include "support/host_line_reader.h"

namespace ktr {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One number as "%x" reads it, after white space: an optional sign, an
// optional "0x", hexadecimal digits; a value too large for 32 bits
// saturates. Moves *text past it; false when no number stands there.
bool read_hex_number(const char** text, u32* value) {
  const char* at = *text;
  while (is_space(*at)) ++at;
  bool negative = *at == '-';
  if (*at == '+' || *at == '-') ++at;
  if ((at[0] == '0') && (at[1] == 'x' || at[1] == 'X') && hex_digit(at[2]) >= 0) at += 2;
  if (hex_digit(*at) < 0) return false;
  u64 number = 0;
  for (int digit; (digit = hex_digit(*at)) >= 0; ++at) {
    number = number * 16 + static_cast<u64>(digit);
    if (number > 0xFFFFFFFFu) number = u64{0xFFFFFFFFu} + 1;
  }
  u32 parsed = number > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(number);
  *value = negative ? 0u - parsed : parsed;
  *text = at;
  return true;
}

bool only_space(const char* text) {
  while (is_space(*text)) ++text;
  return *text == '\0';
}

// The file's size: its end's offset, the file then read again from its start.
bool file_size(int fd, u64* size) {
  off_t end = host().lseek(fd, 0, SEEK_END);
  if (end < 0 || host().lseek(fd, 0, SEEK_SET) != 0) return false;
  *size = static_cast<u64>(end);
  return true;
}

}  // namespace

}  // namespace ktr

extern "C" {

s32 PCIConfigSpaceOpenForESXI(const PCIAddress* address, void* buffer) {
  if (address == nullptr || buffer == nullptr) return -1;
  char path[PCI_CONFIG_PATH_MAX];
  if (!ktr::pci_function_path(ktr::kPciVmkernelTextDirectory, address->bus, address->device, address->function, path,
                              sizeof path)) {
    return KTR_NOT_PRESENT;
  }
  ktr::HostLineReader text(path);
  if (!text.is_open()) return KTR_NOT_PRESENT;
  u64 size;
  // Each value takes at least a digit and a separator, which bounds the count.
  if (!ktr::file_size(text.fd(), &size) || size / 2 > 0xFFFFFFFEu) return -1;
  auto bound = static_cast<u32>(size / 2);
  ktr::HeapBlock<u8> bytes;
  ktr::HeapBlock<char> line;
  // No line is longer than the whole file.
  if (!bytes.allocate(bound + 1) || !line.allocate(bound * 2 + 2)) return -1;

  // A text that stops being numbers ends the bytes there: nothing after it
  // is taken for configuration space.
  u32 count = 0;
  bool readable = true;
  while (readable && count < bound && text.next(line.get(), bound * 2 + 2)) {
    const char* at = line.get();
    for (u32 value; count < bound && ktr::read_hex_number(&at, &value); ++count) bytes[count] = static_cast<u8>(value);
    readable = count == bound || ktr::only_space(at);
  }
  if (count < u64{address->regOffset} + address->length) return KTR_SHORT_READ;
  std::memcpy(buffer, bytes.get() + address->regOffset, address->length);
  return 0;
}

}  // extern "C"
