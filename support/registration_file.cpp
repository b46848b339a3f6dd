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

// The value of line when its entry is called name, else nullptr. The value
// is cut out of line in place.
char* value_if_named(char* line, const char* name, size_t nameLength) {
  char* start = line;
  while (is_blank(*start)) ++start;
  if (*start == '#' || *start == ';') return nullptr;
  char* equals = std::strchr(start, '=');
  if (equals == nullptr) return nullptr;
  // Blanks before "=" belong to the name: the match is exact.
  if (static_cast<size_t>(equals - start) != nameLength || std::memcmp(start, name, nameLength) != 0) {
    return nullptr;
  }
  char* value = equals + 1;
  while (is_blank(*value)) ++value;
  size_t length = std::strlen(value);
  if (length > 0 && value[length - 1] == '\n') --length;
  while (length > 0 && is_blank(value[length - 1])) --length;
  value[length] = '\0';
  return value;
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
    if (char* value = value_if_named(line.get(), name, nameLength)) {
      *valueOut = heap_copy(value);
      return *valueOut != nullptr ? KTR_SUCCESS : KTR_OUT_OF_MEMORY;
    }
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
