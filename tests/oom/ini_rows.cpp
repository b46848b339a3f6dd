// Sweep rows of the INI reader and writer: reads give the out-of-memory status
// and the default; writes leave the file as it was, with no temporary file or
// backup left in its folder.
#include <ktrbas/device/module.h>
#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>
#include <ktrbas/support/memory.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "oom/sweep_row.h"
#include "testkit/temp_dir.h"

namespace ktr::oom {
namespace {

// The rows depend on this exact text. S/k must read as 12 and be the first key of S, b holds two
// bytes, list holds the two words a and b, and T must follow S as the last section. Changing a
// value here means changing the expected strings in ini_rows.
const char kIni[] = "[S]\nk=12\nb=0x01,0x02\nlist=a,b\nu=text\n\n[T]\nj=2\n";

std::string ini_path(Bed& bed) { return bed.file("oom.ini"); }

// Serves both as a row's prepare and as the undo of write rows, so it has to replace whatever a
// run left in the file, not add to it.
void write_ini(Bed& bed) { testkit::write_file(ini_path(bed), kIni); }

// The file's bytes and every name in its folder.
std::string ini_state(Bed& bed) {
  // The bar ends the file's bytes, so folder names appended after it can't be taken for content.
  std::string out = file_or_none(ini_path(bed)) + "|";
  std::vector<std::string> names;
  std::string dir = ini_path(bed).substr(0, ini_path(bed).rfind('/'));
  // If the folder can't be opened the name list stays empty, and the state is just the file's
  // bytes and the bar.
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      // The two dot entries stand in each listing and say nothing about leftovers.
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    ::closedir(d);
  }
  // readdir promises no order, so the names are sorted; without this two equal folders could give
  // different strings.
  std::sort(names.begin(), names.end());
  // A leftover file shows up as one more name: "oom.ini " would become "oom.ini oom.ini.tmp ".
  for (const auto& n : names) out += n + " ";
  return out;
}

// A read of the prepared file: the file is never changed by it.
Row read_row(const char* name, std::function<std::string(const char* path)> read, std::string success,
             std::vector<std::string> failures) {
  // The callback is captured by copy because the row outlives this function's parameters. No undo
  // is given, as a read has nothing to put back.
  return Row{name, Setting::Support, write_ini,
             [read](Bed& bed) { return read(ini_path(bed).c_str()); }, std::move(success), std::move(failures),
             ini_state};
}

// A write to the prepared file; undo puts the old version back.
Row write_row(const char* name, std::function<s32(const char* path)> write) {
  // The write's status is the whole result: 0 with enough memory, 272 or -1 without. What the
  // failed write did to the disk is judged through ini_state, which takes in the folder as well as
  // the bytes.
  return Row{name, Setting::Support, write_ini,
             [write](Bed& bed) { return status(write(ini_path(bed).c_str())); }, "0", {"272", "-1"},
             ini_state, write_ini};
}

// Reads S/k as a T through the given typed reader and returns status and value as text. With k=12
// and fallback 5 an integer type gives "0 12" or, on failure, "-1 5"; for d64 std::to_string adds
// six decimals, so the same read gives "0 12.000000".
template <typename T>
std::string typed_read(s32 (*read)(const astring*, const astring*, T*, u32*, const T*, u32, const astring*, booln),
                       const char* path, T fallback) {
  // Starts at zero, not at the fallback: a failed read that forgets to store the default gives "-1
  // 0", which the typed rows don't accept.
  T value{};
  u32 size = sizeof value;
  s32 s = read("S", "k", &value, &size, &fallback, sizeof fallback, path, TRUE);
  return status(s) + " " + std::to_string(value);
}

// A stream over the prepared file, and one for output in the scratch folder.
struct Streams {
  FILE* in = nullptr;
  FILE* out = nullptr;
};

// Prepares both streams for one run. The INI file is written before it is opened for reading, so
// the input stream starts at the first byte of the full text.
void open_streams(Bed& bed) {
  write_ini(bed);
  // The holder is made once and reused by later runs. Bed keeps it without its type, so each cast
  // in a row must name the type that was stored.
  if (!bed.keep) bed.keep = std::make_shared<Streams>();
  auto& s = *static_cast<Streams*>(bed.keep.get());
  s.in = std::fopen(ini_path(bed).c_str(), "r");
  // Mode w+ empties the file, so output of an earlier run can't reach this one.
  s.out = std::fopen(bed.file("out.ini").c_str(), "w+");
}

// Pairs with one open_streams call. Both streams are closed before the scratch output is removed;
// the next prepare puts new streams into the same holder.
void close_streams(Bed& bed) {
  auto& s = *static_cast<Streams*>(bed.keep.get());
  std::fclose(s.in);
  std::fclose(s.out);
  ::unlink(bed.file("out.ini").c_str());
}

// Valid only after open_streams has made the holder.
Streams& streams(Bed& bed) { return *static_cast<Streams*>(bed.keep.get()); }

// Builds a row for a call that works on open streams. The optional position callback moves them
// first, as for FindKeyUpdateValue, which starts from where FindSection("S") leaves off.
Row stream_row(const char* name, std::function<s32(Streams&)> call, std::vector<std::string> failures,
               std::function<void(Streams&)> position = {}) {
  auto prepare = [position](Bed& bed) {
    open_streams(bed);
    // Positioning belongs to prepare, so its own status and allocations don't count as the tested
    // call's. The test is needed because calling an empty std::function throws.
    if (position) position(streams(bed));
  };
  // Only the input file's bytes are the state here. A folder listing would also name out.ini,
  // which the row itself creates.
  return Row{name, Setting::Support, prepare, [call](Bed& bed) { return status(call(streams(bed))); }, "0",
             std::move(failures), [](Bed& bed) { return file_or_none(ini_path(bed)); }, close_streams};
}

// Asks the library where an INI file of product 35 lies. The returned buffer belongs to the
// caller, so it is copied and then freed; a null path gives an empty string.
std::string pid_ini(const char* name) {
  astring* path = INIGetINIPathFileName(35, name);
  std::string out = path ? path : "";
  SMFreeMem(path);
  return out;
}

void write_pid_ini(Bed&) {
  // The PID rows pass only a name and let the library find the path, so the file has to be put
  // where that lookup leads. Only the last folder is made, so its parent must exist; on a repeat
  // run mkdir finds the folder there and its result is ignored.
  std::string path = pid_ini("oom.ini");
  ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
  testkit::write_file(path, kIni);
}

}  // namespace

// Each row names the one result expected with enough memory, then the results accepted when an
// allocation fails. A result in neither place, such as a wrong value with status 0, matches
// nothing.
std::vector<Row> ini_rows() {
  const char* none = nullptr;
  (void)none;
  return {
      read_row("ReadINIFileValue_astring", [](const char* p) {
         // The buffer starts empty and the default is "dd", with its length 3 counting the NUL. So
         // "-1 dd" means the default was stored, and "272 " means the buffer still reads as empty.
         char value[16] = "";
         u32 size = sizeof value;
         s32 s = ReadINIFileValue_astring("S", "k", value, &size, "dd", 3, p, TRUE);
         return status(s) + " " + value;
       }, "0 12", {"-1 dd", "272 "}),
      read_row("ReadINIFileValue_d64", [](const char* p) { return typed_read<d64>(ReadINIFileValue_d64, p, 5); },
               "0 12.000000", {"-1 5.000000", "272 5.000000"}),
      read_row("ReadINIFileValue_s64", [](const char* p) { return typed_read<s64>(ReadINIFileValue_s64, p, 5); },
               "0 12", {"-1 5", "272 5"}),
      read_row("ReadINIFileValue_u64", [](const char* p) { return typed_read<u64>(ReadINIFileValue_u64, p, 5); },
               "0 12", {"-1 5", "272 5"}),
      read_row("ReadINIFileValue_s32", [](const char* p) { return typed_read<s32>(ReadINIFileValue_s32, p, 5); },
               "0 12", {"-1 5", "272 5"}),
      read_row("ReadINIFileValue_u32", [](const char* p) { return typed_read<u32>(ReadINIFileValue_u32, p, 5); },
               "0 12", {"-1 5", "272 5"}),
      read_row("ReadINIFileValue_booln", [](const char* p) {
         // The row expects j=2 to be refused as a booln: status 264 and the fallback 0. The
         // starting 7 would show if the reader stored nothing.
         booln value = 7, fallback = 0;
         u32 size = sizeof value;
         s32 s = ReadINIFileValue_booln("T", "j", &value, &size, &fallback, sizeof fallback, p, TRUE);
         return status(s) + " " + std::to_string(value);
       }, "264 0", {"-1 0", "272 0"}),
      read_row("ReadINIFileValue_binary", [](const char* p) {
         // The nines mark untouched bytes. b=0x01,0x02 gives size 2 and second byte 2, hence "0 2
         // 2"; a failed read must leave the 9, while the size may be 0 or still 4. There is no
         // default to store, as null and 0 are passed for it.
         u8 value[4] = {9, 9, 9, 9};
         u32 size = sizeof value;
         s32 s = ReadINIFileValue_binary("S", "b", value, &size, nullptr, 0, p, TRUE);
         return status(s) + " " + std::to_string(size) + " " + std::to_string(value[1]);
       }, "0 2 2", {"-1 0 9", "272 4 9", "272 0 9"}),
      read_row("ReadINIFileValue_ustring", [](const char* p) {
         // The '?' marks an untouched buffer. Even with enough memory the row expects status 264
         // and the fallback: 'd' and its terminator, 4 bytes in all.
         ustring value[16] = {'?', 0};
         const ustring fallback[] = {'d', 0};
         u32 size = sizeof value;
         s32 s = ReadINIFileValue_ustring("S", "u", value, &size, fallback, sizeof fallback, p, TRUE);
         return status(s) + " " + std::to_string(size) + " " + static_cast<char>(value[0]);
       }, "264 4 d", {"-1 4 d", "272 4 d"}),
      read_row("ReadINIPathFileValue", [](const char* p) {
         // The generic reader takes untyped pointers, so INI_TYPE_U32 and both sizes of 4 must
         // agree with the u32 variables.
         u32 value = 0, fallback = 5, size = 4;
         s32 s = ReadINIPathFileValue("S", "k", INI_TYPE_U32, &value, &size, &fallback, 4, p, TRUE);
         return status(s) + " " + std::to_string(value);
       }, "0 12", {"-1 5", "272 5"}),
      {"ReadINIPIDFileValue", Setting::Support,
       write_pid_ini,
       [](Bed&) {
         // Unlike the path rows this one also accepts "-1 0", where the value keeps its starting
         // zero and no default is stored.
         u32 value = 0, fallback = 5, size = 4;
         s32 s = ReadINIPIDFileValue("S", "k", INI_TYPE_U32, &value, &size, &fallback, 4, 35, "oom.ini", TRUE);
         return status(s) + " " + std::to_string(value);
       }, "0 12", {"-1 5", "272 5", "-1 0"}, [](Bed&) { return file_or_none(pid_ini("oom.ini")); }},
      read_row("ReadINISectionKeyUTF8Value", [](const char* p) {
         // The size counts the terminator: "a,b" is three characters, so 4 is reported. On failure
         // the size must read 0 beside the null pointer.
         u32 size = 0;
         char* value = ReadINISectionKeyUTF8Value("S", "list", nullptr, &size, p, TRUE);
         return text_of(value) + " " + std::to_string(size);
       }, "text:a,b 4", {"NULL 0"}),
      read_row("ReadINIEnums32Value", [](const char* p) {
         // list=a,b selects the entries 1 and 2, which combine to 3; the entry worth 99 must not
         // show. Without memory the row accepts 2147483648, or 1 when only the first word counted.
         const INIEnumMapEntry table[] = {{"none", 99, 0}, {"a", 1, 0}, {"b", 2, 0}};
         return std::to_string(ReadINIEnums32Value("S", "list", table, 3, TRUE, p, TRUE));
       }, "3", {"2147483648", "1"}),
      {"GetBackupPathFileName", Setting::None, {}, [](Bed&) { return text_of(GetBackupPathFileName("/d/f.ini")); },
       "text:/d/f.bak", {"NULL"}},
      stream_row("GetValue", [](Streams& s) {
         char value[16] = "";
         u32 size = sizeof value;
         s32 r = GetValue("S", "list", value, &size, s.in);
         // 99 is this row's own mark for status 0 with the wrong text. It lets one status string
         // check the value too, since 99 is in no list of accepted results.
         return r == 0 && std::string(value) != "a,b" ? 99 : r;
       }, {"272", "-1"}),
      stream_row("GetAllKeys", [](Streams& s) {
         char keys[64] = "";
         u32 size = sizeof keys;
         s32 r = GetAllKeys("S", keys, &size, s.in);
         // The comparison stops at the first NUL, so it checks the first key of the list, k, and
         // not the ones after it.
         return r == 0 && std::string(keys) != "k" ? 99 : r;
       }, {"272", "-1"}),
      stream_row("GetAllSections", [](Streams& s) {
         char names[64] = "";
         u32 size = sizeof names;
         s32 r = GetAllSections(names, &size, s.in);
         // Five bytes are compared: S, NUL, T, NUL and the literal's own closing NUL, so the empty
         // string that ends the list is checked too.
         return r == 0 && std::memcmp(names, "S\0T\0", 5) != 0 ? 99 : r;
       }, {"272", "-1"}),
      write_row("WriteINIFileValue_astring", [](const char* p) { return WriteINIFileValue_astring("S", "n", "v", 2, p, TRUE); }),
      write_row("WriteINIFileValue_d64", [](const char* p) {
         d64 v = 1.5;
         return WriteINIFileValue_d64("S", "k", &v, sizeof v, p, TRUE);
       }),
      write_row("WriteINIFileValue_s64", [](const char* p) {
         s64 v = -7;
         return WriteINIFileValue_s64("S", "k", &v, sizeof v, p, TRUE);
       }),
      write_row("WriteINIFileValue_u64", [](const char* p) {
         u64 v = 7;
         return WriteINIFileValue_u64("S", "k", &v, sizeof v, p, TRUE);
       }),
      write_row("WriteINIFileValue_s32", [](const char* p) {
         s32 v = -7;
         return WriteINIFileValue_s32("S", "k", &v, sizeof v, p, TRUE);
       }),
      write_row("WriteINIFileValue_u32", [](const char* p) {
         // Changes a key in the last section, where the rows before it change the first.
         u32 v = 7;
         return WriteINIFileValue_u32("T", "j", &v, sizeof v, p, TRUE);
       }),
      write_row("WriteINIFileValue_booln", [](const char* p) {
         // The prepared file has no section N, so this write has to add both the section and the
         // key.
         booln v = TRUE;
         return WriteINIFileValue_booln("N", "k", &v, sizeof v, p, TRUE);
       }),
      write_row("WriteINIFileValue_binary", [](const char* p) {
         // Three bytes replace the two stored ones, so the line grows and the text after it has to
         // move.
         const u8 bytes[] = {1, 2, 3};
         return WriteINIFileValue_binary("S", "b", bytes, 3, p, TRUE);
       }),
      write_row("WriteINIFileValue_ustring", [](const char* p) {
         // The size is in bytes and includes the terminator.
         const ustring v[] = {'w', 0};
         return WriteINIFileValue_ustring("S", "u", v, sizeof v, p, TRUE);
       }),
      write_row("WriteINIPathFileValue", [](const char* p) {
         u32 v = 9;
         return WriteINIPathFileValue("S", "k", INI_TYPE_U32, &v, sizeof v, p, TRUE);
       }),
      {"WriteINIPIDFileValue", Setting::Support,
       write_pid_ini,
       [](Bed&) {
         // No undo is needed: prepare writes the whole file again before a run.
         u32 v = 9;
         return status(WriteINIPIDFileValue("S", "k", INI_TYPE_U32, &v, sizeof v, 35, "oom.ini", TRUE));
       }, "0", {"272", "-1"}, [](Bed&) { return file_or_none(pid_ini("oom.ini")); }},
      write_row("UpdateValue", [](const char* p) {
         // UpdateValue works through a temporary file that its caller names. The row removes it
         // before returning, since ini_state would otherwise list it as a leftover.
         std::string tmp = std::string(p) + ".tmp";
         s32 s = UpdateValue("S", "k", "13", p, tmp.c_str());
         ::unlink(tmp.c_str());
         return s;
       }),
      write_row("AppendValue", [](const char* p) { return AppendValue("N", "k", "v", p); }),
      stream_row("FindSectionInclusive", [](Streams& s) { return FindSectionInclusive("T", s.in, s.out, TRUE); },
                 {"272", "-1"}),
      stream_row("FindSection", [](Streams& s) { return FindSection("T", s.in, s.out); }, {"272", "-1"}),
      stream_row("FindKeyUpdateValue", [](Streams& s) { return FindKeyUpdateValue("k", "13", s.in, s.out); },
                 {"272", "-1"}, [](Streams& s) { FindSection("S", s.in, s.out); }),
      stream_row("FindNextSectionAndDump", [](Streams& s) { return FindNextSectionAndDump(s.in, s.out); },
                 {"272", "-1"}, [](Streams& s) { FindSection("S", s.in, s.out); }),
      stream_row("RewindReadThenWrite", [](Streams& s) { return RewindReadThenWrite(s.in, s.out, 0, 8); },
                 {"272", "-1"}, [](Streams& s) { std::fseek(s.in, 10, SEEK_SET); }),
      {"ReplaceFile", Setting::Support,
       [](Bed& bed) {
         // Both files are written anew each time, as a successful replace uses up new.ini and
         // changes oom.ini. The state joins the bytes of both, so a failed replace must leave each
         // one as it was; undo then removes new.ini.
         write_ini(bed);
         testkit::write_file(bed.file("new.ini"), "[S]\nk=new\n");
       },
       [](Bed& bed) { return status(ReplaceFile(ini_path(bed).c_str(), bed.file("new.ini").c_str())); }, "0",
       {"272", "-1"}, [](Bed& bed) { return file_or_none(ini_path(bed)) + file_or_none(bed.file("new.ini")); },
       [](Bed& bed) { ::unlink(bed.file("new.ini").c_str()); }},
  };
}

}  // namespace ktr::oom
