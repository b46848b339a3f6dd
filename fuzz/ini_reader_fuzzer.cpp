// The INI reader on any file content. The input's first bytes choose the
// call, the buffer's capacity, the section and the key; the rest is the file.
// Values and section lists are compared with the format's model wherever the
// file lies inside what the model covers.
#include <ktrbas/ini/reader.h>
#include <ktrbas/support/memory.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "ini_model.h"
#include "testkit/ini_env.h"

using namespace ktr::fuzz;

namespace {

ktr::testkit::IniEnv* env;
// Set once before the first input; each input then overwrites the file here.
std::string path;

// A heap block of exactly the capacity, so that a write past it is caught.
struct Buffer {
  // Capacity 0 still gets one byte, so there is a block to fill and free, while size stays 0. The
  // fill is not NUL, so a missing terminator shows.
  explicit Buffer(u32 capacity) : bytes(static_cast<char*>(std::malloc(capacity ? capacity : 1))), size(capacity) {
    std::memset(bytes, 'Z', capacity ? capacity : 1);
  }
  ~Buffer() { std::free(bytes); }
  char* bytes;
  u32 size;
};

// Checks in two stages: bounds and termination, which must hold for any file, then status and
// bytes against the model.
void read_value(const std::string& section, const std::string& key, const std::string& content, u32 capacity,
                bool withDefault) {
  Buffer out(capacity);
  static const char kDefault[] = "default";
  u32 size = capacity;
  s32 status = ReadINIFileValue_astring(section.c_str(), key.c_str(), out.bytes, &size,
                                        withDefault ? kDefault : nullptr, withDefault ? sizeof kDefault : 0,
                                        path.c_str(), TRUE);
  // Leaves before the checks below, which index size - 1.
  if (capacity == 0) {
    check(status == 2, "a zero capacity is refused");
    return;
  }
  if (status == 0) {
    check(size >= 1 && size <= capacity, "a value fits the buffer");
    // The last byte is tested first, so strlen stops inside the block; equal lengths then rule out
    // an earlier NUL.
    check(out.bytes[size - 1] == '\0' && std::strlen(out.bytes) == size - 1, "a value is one NUL-ended string");
  } else if (status == 16) {
    check(size > capacity, "too small reports a larger need");
  } else if (withDefault) {
    // The default counts its NUL, 8 bytes in all: with capacity 5, size must be 5 and the fifth
    // byte NUL.
    check(size == std::min<u32>(sizeof kDefault, capacity), "the default is cut to the buffer");
    check(out.bytes[size - 1] == '\0', "the default is NUL-ended");
  } else {
    check(size == 0 && out.bytes[0] == '\0', "a failed read without default empties the buffer");
  }
  if (!ini_fits_model(content)) return;
  IniLookup expected = ini_model_value(content, section, key);
  // The model knows no capacity, so status 16 is derived here: a value of 10 bytes needs 11 with
  // its NUL and must be refused at capacity 10.
  if (expected.status == 0 && expected.value.size() + 1 > capacity) {
    check(status == 16 && size == expected.value.size() + 1, "too small reports the value's size", content);
    return;
  }
  // Holds with a default too: handing out the default must not hide a 261, 262 or 263.
  check(status == expected.status, "the reader's status is the format's",
        std::to_string(status) + " vs " + std::to_string(expected.status) + ": " + content);
  if (status == 0) check(std::string(out.bytes, size - 1) == expected.value, "the value is the format's", content);
}

// A null section asks for the section names, which the model can check; for a given section only
// the list's ending is checked.
void read_list(const std::string* section, const std::string& content, u32 capacity) {
  Buffer out(capacity);
  u32 size = capacity;
  s32 status = ReadINIFileValue_astring(section ? section->c_str() : nullptr, nullptr, out.bytes, &size, nullptr, 0,
                                        path.c_str(), TRUE);
  if (status == 0) {
    check(size >= 2 && size <= capacity && out.bytes[size - 1] == '\0' && out.bytes[size - 2] == '\0',
          "a list ends in two NULs inside the buffer");
  }
  if (section != nullptr || capacity < 2 || !ini_fits_model(content)) return;
  std::vector<std::string> names;
  int expected = ini_model_sections(content, &names);
  if (expected != 0) {
    check(status == expected, "the section list's status is the format's", content);
    return;
  }
  std::string list = ini_list(names);
  // The list's size already counts its NULs, so nothing is added: "a" and "bc" make 6 bytes, which
  // fit capacity 6 but not 5.
  if (list.size() > capacity) {
    check(status == 16 && size == list.size(), "a long section list reports its size", content);
  } else {
    check(status == 0 && std::string(out.bytes, size) == list, "the section list is the format's", content);
  }
}

void read_typed(u32 type, const std::string& section, const std::string& key, u32 capacity) {
  Buffer out(capacity);
  u32 size = capacity;
  s32 status = ReadINIPathFileValue(section.c_str(), key.c_str(), type, out.bytes, &size, nullptr, 0, path.c_str(),
                                    TRUE);
  if (status == 0) check(size <= capacity, "a typed value fits its buffer");
}

// The stream scans on the same file, from a position inside it.
void scan_stream(const std::string& section, const std::string& key, u32 capacity, long from) {
  FILE* in = std::fopen(path.c_str(), "r");
  if (in == nullptr) return;
  // The position may fall inside a line, so the scan can start on a partial header or key.
  std::fseek(in, from, SEEK_SET);
  Buffer out(capacity);
  u32 size = capacity;
  s32 status = GetValue(section.c_str(), key.c_str(), out.bytes, &size, in);
  if (status == 0) check(size <= capacity && out.bytes[size - 1] == '\0', "a scanned value fits");
  std::rewind(in);
  // The first call may have changed size, so the capacity is put back before the second.
  size = capacity;
  status = GetAllKeys(section.c_str(), out.bytes, &size, in);
  if (status == 0) check(size <= capacity && out.bytes[size - 1] == '\0', "a key list fits");
  std::fclose(in);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  env = new ktr::testkit::IniEnv();
  path = env->path("fuzz.ini");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  uint8_t call = in.byte();
  // Mostly room enough, sometimes a few bytes only.
  uint8_t room = in.byte();
  // The top bit picks a small room of 0 to 127 bytes (0x85 gives 5); without it the capacity is
  // 8200 to 8327.
  u32 capacity = (room & 0x80) ? room & 0x7F : 8200u + room;
  // The limit of 300 lets names outgrow the 255 bytes the model accepts for a header.
  std::string section = in.c_line(300);
  std::string key = in.c_line(300);
  std::string content = in.rest();
  if (!put_file(path, content)) return 0;

  switch (call % 6) {
    case 0: read_value(section, key, content, capacity, false); break;
    case 1: read_value(section, key, content, capacity, true); break;
    case 2: read_list(nullptr, content, capacity); break;
    case 3: read_list(&section, content, capacity); break;
    // The quotient left over from choosing the call picks a type from 1 to 9: call 16 gives case 4
    // and type 3.
    case 4: read_typed(1 + (call / 6) % 9, section, key, capacity); break;
    // Adding 1 avoids a zero divisor for an empty file and admits the end as a position: call 29
    // gives 4, which wraps to 0 in a 3-byte file.
    default: scan_stream(section, key, capacity, static_cast<long>(call / 6) % (content.size() + 1)); break;
  }
  return 0;
}
