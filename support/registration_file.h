// The suite's registration file: "name=value" lines naming the products'
// directories and other settings of the suite. Opened through the Host, since
// it is part of the system configuration.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// The longest line the registration file may hold, its newline included.
inline constexpr u32 kRegistrationLineMax = 8450;

// Looks name up in the registration file at path. On success *valueOut is a
// heap copy of the value (free with SMFreeMem) and the result is 0; 256 when
// the file cannot be opened or has no such entry; 272 when memory runs out.
s32 find_registration_value(const astring* path, const astring* name, astring** valueOut);

// The lines of the registration file read once, for a run of lookups that
// would otherwise open and read it again for every name (the install-path
// cache asks for some fifty). Lines are kept as find_registration_value
// reads them, so a lookup here gives what it would give on the same file.
class RegistrationLines {
 public:
  RegistrationLines() = default;
  ~RegistrationLines();
  RegistrationLines(const RegistrationLines&) = delete;
  RegistrationLines& operator=(const RegistrationLines&) = delete;

  // Reads the file at path: 0 when read; 256 when it cannot be opened or is
  // not trusted (it then holds no entries); 272 when memory runs out.
  s32 load(const astring* path);
  // As find_registration_value on the lines read.
  s32 find(const astring* name, astring** valueOut) const;

 private:
  bool append(const char* line, size_t length);
  char* text_ = nullptr;  // the lines, each NUL-terminated
  size_t length_ = 0;
  size_t capacity_ = 0;
};

}  // namespace ktr
