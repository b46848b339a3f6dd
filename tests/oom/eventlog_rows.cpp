// Sweep rows of the event logs: a failed append or clear leaves each log as
// it was, every completed record in place; the path and size functions give
// their out-of-memory status.
#include <ktrbas/support/installpath.h>
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/eventlog/xmllog.h>
#include <ktrbas/support/filelock.h>
#include <ktrbas/support/memory.h>

#include <cstdio>
#include <ctime>

#include "oom/sweep_row.h"
#include "testkit/eventlog_env.h"
#include "testkit/temp_dir.h"

namespace ktr::oom {
namespace {

constexpr u8 kTextLog = 4;
constexpr u8 kXmlLog = 8;
constexpr u16 kCategory = 1;
constexpr u32 kRoom = 0x100000;  // no rotation

// The records of the four logs, each "records/backup records".
std::string logs(const char* text, const char* xml, const char* own, const char* ownXml) {
  std::string out;
  for (std::string one : {text, xml, own, ownXml}) out += " " + (one.find('/') == std::string::npos ? one + "/none" : one);
  return out;
}

const std::string kSeeded = logs("1", "1", "1", "1");

std::string text_log(Bed& bed) { return bed.log_dir() + "/ktsys32.log"; }
std::string xml_log(Bed& bed) { return bed.log_dir() + "/ktsys32.xml"; }
std::string own_log(Bed& bed) { return bed.file("own.log"); }
std::string own_xml(Bed& bed) { return bed.file("own.xml"); }

// A log's one backup: its name with the last character replaced by "_".
std::string backup_of(const std::string& path) { return path.substr(0, path.size() - 1) + "_"; }

// Both logs hold one record each before a run.
void seed_logs(Bed& bed) {
  const u8 data[] = {1, 2, 3};
  for (const auto& path : {text_log(bed), xml_log(bed), own_log(bed), own_xml(bed)}) {
    ::unlink(path.c_str());
    ::unlink(backup_of(path).c_str());
  }
  AppendToSMLog(kTextLog | kXmlLog, 4, kCategory, 1, "seed", "first record", data, sizeof data);
  AppendToUNITXTLog(own_log(bed).c_str(), 4, kCategory, 1, "seed", "first record", data, sizeof data, kRoom);
  AppendToXMLLog(own_xml(bed).c_str(), 4, kCategory, 1, "user", "seed", "first record", "link", data,
                 sizeof data, kRoom);
}


// One log as its records: "n" whole records, or "broken" when a record is cut
// or the XML document is not closed.
std::string records_of(const std::string& path) {
  if (!testkit::file_exists(path)) return "none";
  std::string bytes = testkit::read_file(path);
  if (path.find(".xm") != std::string::npos) {
    if (!bytes.ends_with("</EventLog>")) return "broken";
    return std::to_string(testkit::eventlog_xml_entries(bytes).size());
  }
  std::string text;
  if (!testkit::eventlog_decode_utf16le(bytes, &text)) return "broken";
  auto records = testkit::eventlog_text_records(text);
  for (const auto& r : records) {
    if (r.size() < 9 || r.back().ends_with("<unterminated>")) return "broken";
  }
  return std::to_string(records.size());
}

// Every log and backup by its records.
std::string log_records(Bed& bed) {
  std::string out;
  for (const auto& path : {text_log(bed), xml_log(bed), own_log(bed), own_xml(bed)}) {
    out += " " + records_of(path) + "/" + records_of(backup_of(path));
  }
  return out;
}

// The logs and their backups, byte for byte.
std::string log_state(Bed& bed) {
  std::string out;
  for (const auto& path : {text_log(bed), xml_log(bed), own_log(bed), own_xml(bed)}) {
    out += file_or_none(path) + "|" + file_or_none(backup_of(path)) + "|";
  }
  return out;
}

// A log call: its status and the logs' records. A failed call leaves every
// log and backup byte for byte as it was; a call that gets by without the
// failed block writes whole records only.
Row log_row(const char* name, std::function<s32(Bed&)> call, std::string success, std::vector<std::string> failures,
            bool unchanged = true) {
  return Row{name, Setting::Support, seed_logs,
             [call](Bed& bed) {
               s32 s = call(bed);
               return status(s) + log_records(bed);
             },
             std::move(success), std::move(failures), unchanged ? log_state : std::function<std::string(Bed&)>()};
}

// A stream in the scratch folder for the text-log helpers; the file it
// writes is the outcome.
struct Stream {
  FILE* file = nullptr;
};

// A text-log piece written to a stream: its status and the bytes written;
// a failed piece writes nothing.
Row stream_row(const char* name, std::function<s32(FILE*)> call, std::string success) {
  auto prepare = [](Bed& bed) {
    if (!bed.keep) bed.keep = std::make_shared<Stream>();
    static_cast<Stream*>(bed.keep.get())->file = std::fopen(bed.file("stream.out").c_str(), "w+b");
  };
  auto run = [call](Bed& bed) {
    FILE* f = static_cast<Stream*>(bed.keep.get())->file;
    s32 s = call(f);
    std::fflush(f);
    return status(s) + " " + std::to_string(std::ftell(f));
  };
  auto undo = [](Bed& bed) { std::fclose(static_cast<Stream*>(bed.keep.get())->file); };
  return Row{name, Setting::Support, prepare, run, std::move(success), {"272 0", "-1 0"}, {}, undo};
}

// The install-path cache emptied: the log-path lookup misses and builds it
// again. Undo builds it when a failed run left it empty.
void cold_cache(Bed&) { InstallPathCacheDestroy(); }
void warm_cache(Bed&) {
  if (pGInstallPathList == nullptr) InstallPathCacheCreate();
}
std::string cache_state(Bed&) { return pGInstallPathList == nullptr ? "cold" : "built"; }

std::string path_call(s32 (*get)(u8, astring*, u32*), u8 selection) {
  char buffer[512] = "untouched";
  u32 size = sizeof buffer;
  s32 s = get(selection, buffer, &size);
  std::string text = buffer;
  return status(s) + " " + text.substr(text.rfind('/') + 1);
}

}  // namespace

std::vector<Row> eventlog_rows() {
  const u8 data[] = {0xde, 0xad, 0xbe, 0xef, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  return {
      // A failed append leaves each log byte for byte as it was; a record
      // written without the failed block is whole.
      log_row("AppendToUNITXTLog", [data](Bed& bed) {
         return AppendToUNITXTLog(own_log(bed).c_str(), 1, kCategory, 7, "src", "second", data, sizeof data, kRoom);
       }, "0" + logs("1", "1", "2", "1"), {"272" + kSeeded, "-1" + kSeeded, "0" + logs("1", "1", "2", "1")}, false),
      log_row("AppendToSMLog", [data](Bed&) {
         return AppendToSMLog(kTextLog | kXmlLog, 1, kCategory, 7, "src", "second", data, sizeof data);
       }, "0" + logs("2", "2", "1", "1"),
       {"272" + kSeeded, "-1" + kSeeded, "0" + logs("2", "2", "1", "1"), "272" + logs("2", "1", "1", "1"),
        "-1" + logs("2", "1", "1", "1"), "272" + logs("1", "2", "1", "1"), "-1" + logs("1", "2", "1", "1")}, false),
      log_row("AppendToXMLLog", [data](Bed& bed) {
         return AppendToXMLLog(own_xml(bed).c_str(), 1, kCategory, 7, "user", "src", "second <b>", "link", data,
                               sizeof data, kRoom);
       }, "0" + logs("1", "1", "1", "2"), {"272" + kSeeded, "-1" + kSeeded}),
      // A clear deletes the log and starts it again with one record: when
      // that record cannot be made the log is gone, never cut.
      log_row("ClearUNITXTLog", [](Bed& bed) { return ClearUNITXTLog(own_log(bed).c_str(), kCategory, "src"); },
              "0" + kSeeded, {"272" + kSeeded, "-1" + kSeeded, "272" + logs("1", "1", "none", "1"),
                              "-1" + logs("1", "1", "none", "1")}, false),
      log_row("ClearUNITXTLogEnh", [](Bed& bed) { return ClearUNITXTLogEnh(own_log(bed).c_str(), kCategory, "src"); },
              "0" + kSeeded, {"272" + kSeeded, "-1" + kSeeded, "272" + logs("1", "1", "none", "1"),
                              "-1" + logs("1", "1", "none", "1")}, false),
      log_row("ClearSMLog", [](Bed&) { return ClearSMLog(kTextLog | kXmlLog, kCategory, "src"); }, "0" + kSeeded,
              {"272" + kSeeded, "-1" + kSeeded, "272" + logs("none", "1", "1", "1"), "-1" + logs("none", "1", "1", "1"),
               "272" + logs("1", "none", "1", "1"), "-1" + logs("1", "none", "1", "1")}, false),
      log_row("ClearSMLogEnh", [](Bed&) { return ClearSMLogEnh(kTextLog | kXmlLog, kCategory, "src"); },
              "0" + kSeeded,
              {"272" + kSeeded, "-1" + kSeeded, "272" + logs("none", "1", "1", "1"), "-1" + logs("none", "1", "1", "1"),
               "272" + logs("1", "none", "1", "1"), "-1" + logs("1", "none", "1", "1")}, false),
      log_row("ClearXMLLog", [](Bed& bed) { return ClearXMLLog(own_xml(bed).c_str(), kCategory, "user", "src"); },
              "0" + kSeeded, {"272" + kSeeded, "-1" + kSeeded, "272" + logs("1", "1", "1", "none"),
                              "-1" + logs("1", "1", "1", "none")}, false),
      log_row("ClearXMLLogEnh", [](Bed& bed) {
         return ClearXMLLogEnh(own_xml(bed).c_str(), kCategory, "user", "src");
       }, "0" + kSeeded, {"272" + kSeeded, "-1" + kSeeded, "272" + logs("1", "1", "1", "none"),
                          "-1" + logs("1", "1", "1", "none")}, false),
      log_row("BackupLogFile", [](Bed& bed) { return BackupLogFile(own_log(bed).c_str()); },
              "0" + logs("1", "1", "none/1", "1"), {"272" + kSeeded, "-1" + kSeeded}),
      // The log's file lock is made on first use: the table is emptied before
      // each run, so that every run makes it again.
      {"DeleteLogFile", Setting::Support, [](Bed& bed) {
         seed_logs(bed);
         OSFileLockSuptDetach();
         OSFileLockSuptAttach();
       }, [](Bed& bed) {
         s32 s = DeleteLogFile(own_log(bed).c_str());
         return status(s) + log_records(bed);
       }, "0" + logs("1", "1", "none", "1"), {"272" + kSeeded, "-1" + kSeeded}, log_state},
      {"CreateLogDir", Setting::Support, [](Bed& bed) { ::rmdir(bed.file("made").c_str()); },
       [](Bed& bed) { return status(CreateLogDir((bed.file("made") + "/x.log").c_str())); }, "0", {"272", "-1"},
       [](Bed& bed) { return std::to_string(testkit::file_exists(bed.file("made"))); }},
      {"CheckBackupLogFile", Setting::Support, seed_logs, [](Bed& bed) {
         booln rotated = 7;
         CheckBackupLogFile(own_log(bed).c_str(), 100, 4000, &rotated);
         return std::to_string(rotated);
       }, "1", {"0"}, log_state},
      {"SetSMLogMaxSize", Setting::Support, {}, [](Bed& bed) {
         u32 size = 0;
         s32 s = SetSMLogMaxSize(own_log(bed).c_str(), 2097152, TRUE);
         GetSMLogMaxSize(own_log(bed).c_str(), &size);
         return status(s) + " " + std::to_string(size);
       }, "0 2097152", {"272 1048576", "-1 1048576"}, {}, [](Bed& bed) {
         // Forget the size again: the table is rebuilt by its attach.
         OSFileLogMaxSizeRBTDetach();
         OSFileLogMaxSizeRBTAttach();
         (void)bed;
       }},
      // A path seen for the first time is entered with the minimum; without
      // memory for its entry it still gets the minimum.
      {"GetSMLogMaxSize", Setting::Support, {}, [](Bed& bed) {
         u32 size = 7;
         s32 s = GetSMLogMaxSize(bed.file("fresh.log").c_str(), &size);
         return status(s) + " " + std::to_string(size);
       }, "0 1048576", {"0 1048576"}, {}, [](Bed&) {
         OSFileLogMaxSizeRBTDetach();
         OSFileLogMaxSizeRBTAttach();
       }},
      {"OSFileLogMaxSizeRBTAttach", Setting::Support, [](Bed&) { OSFileLogMaxSizeRBTDetach(); },
       [](Bed&) { return status(OSFileLogMaxSizeRBTAttach()); }, "1", {"0"}, {},
       [](Bed&) {
         OSFileLogMaxSizeRBTDetach();
         OSFileLogMaxSizeRBTAttach();
       }},
      // With the cache cold, the path lookup builds the install-path cache.
      {"GetSMLogPathFileName", Setting::Support, cold_cache, [](Bed&) { return path_call(GetSMLogPathFileName, kXmlLog); },
       "0 ktsys32.xml", {"256 untouched"}, cache_state, warm_cache},
      {"GetBackupSMLogPathFileName", Setting::Support, cold_cache,
       [](Bed&) { return path_call(GetBackupSMLogPathFileName, kTextLog); }, "0 ktsys32.lo_", {"256 untouched"}, cache_state, warm_cache},
      stream_row("UniAppendTab", [](FILE* f) { return UniAppendTab(f, 3); }, "0 6"),
      stream_row("UniAppendWhiteSpace", [](FILE* f) { return UniAppendWhiteSpace(f, 3); }, "0 6"),
      stream_row("UniAppendCRLF", [](FILE* f) { return UniAppendCRLF(f, 2); }, "0 8"),
      stream_row("UniAppendUStr", [](FILE* f) {
         const ustring text[] = {'a', 'b', 'c', 0};
         return UniAppendUStr(f, text);
       }, "0 6"),
      stream_row("UniAppendUnSigned32Int", [](FILE* f) { return UniAppendUnSigned32Int(f, 4096); },
                 "0 8"),
      stream_row("UniAppendDateTime", [](FILE* f) {
         time_t t = 86400 * 365;
         return UniAppendDateTime(f, &t);
       }, "0 48"),
      stream_row("UniAppendHostName", [](FILE* f) { return UniAppendHostName(f); }, "0 14"),
      stream_row("UniAppendBufferDump", [data](FILE* f) { return UniAppendBufferDump(f, nullptr, data, sizeof data); },
                 "0 324"),
  };
}

}  // namespace ktr::oom
