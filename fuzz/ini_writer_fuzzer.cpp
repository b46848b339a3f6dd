// The INI writer on any file content. The input's first bytes choose the
// operation, the section, the key and the value; the rest is the existing
// file (sometimes left at the backup name, as an interrupted update leaves
// it). Afterwards: a failed write leaves the last complete version in place,
// a successful one leaves no backup or temporary file behind, the section
// list changes only as the operation says, and a value set reads back.
#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>

#include <algorithm>
#include <cstring>

#include "fuzz_support.h"
#include "ini_model.h"
#include "testkit/ini_env.h"

using namespace ktr::fuzz;

namespace {

ktr::testkit::IniEnv* env;
std::string dir;
std::string path;
std::string backup;

enum Operation { kSet, kDeleteKey, kDeleteSection, kU32, kS64, kD64, kBooln, kBinary, kUstring, kOperations };

s32 apply(Operation op, const std::string& section, const std::string& key, const std::string& value, Input& in) {
  const char* s = section.c_str();
  const char* k = key.c_str();
  const char* p = path.c_str();
  switch (op) {
    case kSet: return WriteINIFileValue_astring(s, k, value.c_str(), static_cast<u32>(value.size() + 1), p, TRUE);
    case kDeleteKey: return WriteINIFileValue_astring(s, k, nullptr, 0, p, TRUE);
    case kDeleteSection: return WriteINIFileValue_astring(s, nullptr, nullptr, 0, p, TRUE);
    case kU32: {
      u32 v = in.u32le();
      return WriteINIFileValue_u32(s, k, &v, sizeof v, p, TRUE);
    }
    case kS64: {
      s64 v = static_cast<s64>(in.u64le());
      return WriteINIFileValue_s64(s, k, &v, sizeof v, p, TRUE);
    }
    case kD64: {
      u64 bits = in.u64le();
      d64 v;
      std::memcpy(&v, &bits, sizeof v);
      return WriteINIFileValue_d64(s, k, &v, sizeof v, p, TRUE);
    }
    case kBooln: {
      booln v = in.u16le();
      return WriteINIFileValue_booln(s, k, &v, sizeof v, p, TRUE);
    }
    case kBinary: return WriteINIFileValue_binary(s, k, reinterpret_cast<const u8*>(value.data()),
                                                  static_cast<u32>(value.size()), p, TRUE);
    default: {
      std::u16string units(value.size() / 2, u'\0');
      std::memcpy(units.data(), value.data(), units.size() * 2);
      units.resize(std::char_traits<char16_t>::length(units.c_str()));
      return WriteINIFileValue_ustring(s, k, reinterpret_cast<const ustring*>(units.c_str()),
                                       static_cast<u32>(units.size() * 2 + 2), p, TRUE);
    }
  }
}

// The names that may be written: the writer refuses bytes of the format's
// structure (checked here too: it must refuse them).
bool storable(const std::string& section, const std::string& key, const std::string& value) {
  if (section.size() > 255 || key.size() > 255) return false;
  if (section.find_first_of("]\n") != std::string::npos) return false;
  if (key.find_first_of("=\n") != std::string::npos) return false;
  if (!key.empty() && std::strchr(" \t#;[", key[0]) != nullptr) return false;
  return value.size() <= 8192 && value.find('\n') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  env = new ktr::testkit::IniEnv();
  dir = env->path("ini");
  path = dir + "/fuzz.ini";
  backup = dir + "/fuzz.bak";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  uint8_t mode = in.byte();
  Operation op = static_cast<Operation>(mode % kOperations);
  bool interrupted = (mode & 0x80) != 0;  // the file was left at the backup name
  bool missing = (mode & 0x40) != 0 && !interrupted;
  std::string section = in.c_line(300);
  std::string key = in.c_line(300);
  std::string value = in.c_line(9000);
  std::string content = in.rest();

  empty_dir(dir);
  std::string before;
  if (!missing) {
    if (interrupted) {
      if (!put_file(backup, content) || !put_file(path, "[half]\nwritten=")) return 0;
    } else if (!put_file(path, content)) {
      return 0;
    }
    before = content;
  }

  s32 status = apply(op, section, key, value, in);

  std::vector<std::string> left = list_dir(dir);
  std::string after;
  bool present = get_file(path, &after);
  if (status != 0) {
    // Nothing written: the last complete version stands, recovered from the
    // backup when the update before was interrupted.
    if (missing) {
      check(!present, "a failed write creates no file");
    } else {
      // A call refused before it took the lock leaves an interrupted update
      // for the next one to recover.
      std::string saved;
      bool kept = (present && after == before) || (interrupted && get_file(backup, &saved) && saved == before);
      check(kept, "a failed write leaves the last complete version", after);
    }
    if (op == kSet && storable(section, key, value) && ini_fits_model(before)) {
      std::vector<std::string> names;
      check(ini_model_sections(before, &names) == 261 || !present || section.empty(),
            "a storable value in a sound file is written", before);
    }
    return 0;
  }
  check(left == std::vector<std::string>{"fuzz.ini"}, "a write leaves the file alone in its folder");
  check(present, "a successful write leaves the file");
  if (op == kSet || op == kDeleteKey || op == kDeleteSection) {
    check(storable(section, op == kSet || op == kDeleteKey ? key : "k", op == kSet ? value : ""),
          "the writer refuses names and values that break the format");
  }
  if (!ini_fits_model(before) || !ini_fits_model(after)) return 0;

  std::vector<std::string> oldNames, newNames;
  int oldStatus = ini_model_sections(before, &oldNames);
  int newStatus = ini_model_sections(after, &newNames);
  check(newStatus != 261 || oldStatus == 261, "a write makes no malformed header", after);
  if (oldStatus == 261) return 0;
  if (op == kDeleteSection) {
    auto first = std::find(oldNames.begin(), oldNames.end(), section);
    check(first != oldNames.end(), "only an existing section is deleted", before);
    oldNames.erase(first);
    check(newNames == oldNames, "a deleted section takes only itself", after);
    return 0;
  }
  bool appended = newNames.size() == oldNames.size() + 1 && newNames.back() == section &&
                  std::equal(oldNames.begin(), oldNames.end(), newNames.begin());
  check(newNames == oldNames || (op != kDeleteKey && appended), "the sections stay as they were", after);
  if (op == kSet) {
    IniLookup got = ini_model_value(after, section, key);
    check(got.status == 0 && got.value == value, "a value set reads back", after);
    char buffer[8200];
    u32 room = sizeof buffer;
    s32 read = ReadINIFileValue_astring(section.c_str(), key.c_str(), buffer, &room, nullptr, 0, path.c_str(), TRUE);
    check(read == 0 && value == buffer, "the reader finds the value set", after);
  }
  return 0;
}
