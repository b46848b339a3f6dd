#include "support/registration_file.h"

#include <ktrbas/support/installpath.h>
#include <ktrbas/support/memory.h>

#include <cstring>

#include "support/heap_block.h"
#include "support/host_line_reader.h"
#include "support/registration_trust.h"

namespace ktr {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The value of line when its entry is called name, else nullptr; its
// length, without the newline and the blanks that end it, in *lengthOut.
const char* value_if_named(const char* line, const char* name, size_t nameLength, size_t* lengthOut) {
  const char* start = line;
  while (is_blank(*start)) ++start;
  if (*start == '#' || *start == ';') return nullptr;
  const char* equals = std::strchr(start, '=');
  if (equals == nullptr) return nullptr;
  // Blanks before "=" belong to the name: the match is exact.
  if (static_cast<size_t>(equals - start) != nameLength || std::memcmp(start, name, nameLength) != 0) {
    return nullptr;
  }
  const char* value = equals + 1;
  while (is_blank(*value)) ++value;
  size_t length = std::strlen(value);
  if (length > 0 && value[length - 1] == '\n') --length;
  while (length > 0 && is_blank(value[length - 1])) --length;
  *lengthOut = length;
  return value;
}

// A heap copy of a found value into *valueOut.
s32 copy_value(const char* value, size_t length, astring** valueOut) {
  *valueOut = heap_copy(value, length);
  return *valueOut != nullptr ? KTR_SUCCESS : KTR_OUT_OF_MEMORY;
}

}  // namespace

s32 find_registration_value(const astring* path, const astring* name, astring** valueOut) {
  *valueOut = nullptr;
  if (path == nullptr) return KTR_NOT_FOUND;
  HostLineReader reader(path);
  // Checked again on the descriptor read: the file may have changed since attach.
  if (!reader.is_open() || !trusted_configuration_descriptor(path, reader.fd())) return KTR_NOT_FOUND;
  HeapBlock<char> line;
  if (!line.allocate(kRegistrationLineMax)) return KTR_OUT_OF_MEMORY;
  size_t nameLength = std::strlen(name);
  while (reader.next(line.get(), kRegistrationLineMax)) {
    // The first matching line wins.
    size_t length = 0;
    if (const char* value = value_if_named(line.get(), name, nameLength, &length)) {
      return copy_value(value, length, valueOut);
    }
  }
  return KTR_NOT_FOUND;
}

RegistrationLines::~RegistrationLines() { SMFreeMem(text_); }

bool RegistrationLines::append(const char* line, size_t length) {
  if (length_ + length + 1 > capacity_) {
    size_t capacity = capacity_ > 0 ? capacity_ : 4096;
    while (length_ + length + 1 > capacity) capacity *= 2;
    auto* grown = static_cast<char*>(SMReAllocMem(text_, static_cast<u32>(capacity)));
    if (grown == nullptr) return false;
    text_ = grown;
    capacity_ = capacity;
  }
  std::memcpy(text_ + length_, line, length);
  text_[length_ + length] = '\0';
  length_ += length + 1;
  return true;
}

s32 RegistrationLines::load(const astring* path) {
  SMFreeMem(text_);
  text_ = nullptr;
  length_ = capacity_ = 0;
  if (path == nullptr) return KTR_NOT_FOUND;
  HostLineReader reader(path);
  if (!reader.is_open() || !trusted_configuration_descriptor(path, reader.fd())) return KTR_NOT_FOUND;
  HeapBlock<char> line;
  if (!line.allocate(kRegistrationLineMax)) return KTR_OUT_OF_MEMORY;
  while (reader.next(line.get(), kRegistrationLineMax)) {
    // A lookup stops at a NUL byte of a line; so does the copy.
    if (!append(line.get(), std::strlen(line.get()))) return KTR_OUT_OF_MEMORY;
  }
  return KTR_SUCCESS;
}

s32 RegistrationLines::find(const astring* name, astring** valueOut) const {
  *valueOut = nullptr;
  size_t nameLength = std::strlen(name);
  for (size_t at = 0; at < length_;) {
    const char* line = text_ + at;
    size_t length = 0;
    if (const char* value = value_if_named(line, name, nameLength, &length)) {
      return copy_value(value, length, valueOut);
    }
    at += std::strlen(line) + 1;
  }
  return KTR_NOT_FOUND;
}

}  // namespace ktr

extern "C" {

astring* SUPTMiscIPCGetConfigUTF8Value(const astring* file, const astring* name, const astring* defaultValue) {
  astring* value = nullptr;
  s32 status = (name != nullptr) ? ktr::find_registration_value(file, name, &value) : KTR_NOT_FOUND;
  if (status == KTR_SUCCESS) return value;
  if (status == KTR_OUT_OF_MEMORY || defaultValue == nullptr) return nullptr;
  return ktr::heap_copy(defaultValue);
}

}  // extern "C"
