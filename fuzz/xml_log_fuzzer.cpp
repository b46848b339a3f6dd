// One append to an XML log whose existing content is the fuzzer's. The input's
// first bytes are the event (type, category, ID, the texts, the data) and the
// choice of a rotation limit; the rest is the log as found. After the call:
// a log that was well-formed (or empty) stays well-formed; a successful
// append keeps every byte before the last closing tag (or before what an
// append cut short left) and ends in a closing tag; a failed one changes
// nothing; a rotation keeps a well-formed old log byte for byte as the backup.
#include <ktrbas/eventlog/xmllog.h>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

#include "fuzz_support.h"
#include "testkit/eventlog_env.h"
#include "xml_check.h"

using namespace ktr::fuzz;

namespace {

ktr::testkit::EventLogEnv* env;
std::string dir;
std::string path;

constexpr std::string_view kEnd = "</EventLog>";
constexpr size_t kHeaderSize = 38;

// Where the append writes its entry: the start of an almost empty file, else
// the last closing tag at or after the header. A log without one may end in
// an append that was cut short: in a file that starts with the header and
// the start tag (or a part of it), the entry goes where the last complete
// entry ends, when what follows there is the cut entry's "<". npos: the file
// is no log the library wrote.
size_t insertion_point(const std::string& log) {
  constexpr std::string_view kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  constexpr std::string_view kBegin = "<EventLog>";
  constexpr std::string_view kEntryEnd = "</LogEntry>";
  const size_t frame = kHeader.size() + kBegin.size();
  if (log.size() <= kHeaderSize - 1) return 0;
  size_t end = log.rfind(kEnd);
  if (end != std::string::npos && end >= kHeaderSize) return end;
  if (log.compare(0, kHeader.size(), kHeader) != 0) return std::string::npos;
  std::string_view begun = std::string_view(log).substr(kHeader.size(), kBegin.size());
  if (begun != kBegin.substr(0, begun.size())) return std::string::npos;
  if (log.size() <= frame) return 0;
  size_t at = frame;
  size_t last = log.rfind(kEntryEnd);
  if (last != std::string::npos && last >= frame) at = last + kEntryEnd.size();
  if (at < log.size() && log[at] != '<') return std::string::npos;
  return at;
}

const char* optional(const std::string& text, bool present) { return present ? text.c_str() : nullptr; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  env = new ktr::testkit::EventLogEnv();
  dir = env->scratch("xml");
  path = dir + "/ktsys32.xml";
  check(::mkdir(dir.c_str(), 0755) == 0, "the log folder is made");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  uint8_t mode = in.byte();
  u16 type = in.byte();
  u16 category = in.byte() % 8;
  u32 eventID = in.u32le();
  std::string userInfo = in.c_line(600), source = in.c_line(600), description = in.c_line(9000);
  std::string link = in.c_line(300), bytes = in.line(300);
  std::string before = in.rest();
  bool rotate = (mode & 0x40) != 0;
  u32 maxSize = rotate ? static_cast<u32>(before.size()) + (mode & 0x3F) * 8 : 0x7FFFFFFF;

  empty_dir(dir);
  check(put_file(path, before), "the log is written");
  s32 status = AppendToXMLLog(path.c_str(), type, category, eventID, optional(userInfo, mode & 1),
                              optional(source, mode & 2), description.c_str(), optional(link, mode & 4),
                              (mode & 8) ? reinterpret_cast<const u8*>(bytes.data()) : nullptr,
                              (mode & 8) ? static_cast<u32>(bytes.size()) : 0, maxSize);
  std::string after;
  bool present = get_file(path, &after);
  bool wasSound = before.size() <= kHeaderSize - 1 || xml_log_well_formed(before);
  std::vector<std::string> files = list_dir(dir);
  bool rotated = std::find(files.begin(), files.end(), "ktsys32.xm_") != files.end();

  if (status != 0) {
    if (!rotated) check(present && after == before, "a failed append changes nothing", after);
    return 0;
  }
  check(present, "an append leaves the log");
  check(after.size() >= kEnd.size() && after.compare(after.size() - kEnd.size(), kEnd.size(), kEnd) == 0,
        "the log ends in its closing tag", after);
  if (rotated) {
    // The log starts anew: a record of the backup and the entry.
    check(xml_log_well_formed(after), "a rotated log starts well-formed", after);
    // A rotation renames the old log to the backup and nothing more: a
    // well-formed old log is kept byte for byte, white space after its
    // closing tag included (it is part of a well-formed document, and a
    // backup is the log as it stood, not a tidied copy). Only a log that is
    // not well-formed (its last append was cut short, or bytes other than
    // white space follow its closing tag) is kept up to its insertion point
    // and closed there, so that the backup is a whole log.
    std::string saved;
    check(get_file(dir + "/ktsys32.xm_", &saved), "the backup is kept");
    size_t cut = insertion_point(before);
    bool mended = !wasSound && cut != std::string::npos && saved == before.substr(0, cut) + std::string(kEnd);
    check(saved == before || mended, "the backup holds the old log, closed where it was cut", saved);
    return 0;
  }
  size_t p = insertion_point(before);
  check(p != std::string::npos, "an append to a file that is no log fails", before);
  check(after.compare(0, p, before, 0, p) == 0, "the bytes before the entry stay as they were", after);
  if (wasSound) check(xml_log_well_formed(after), "a well-formed log stays well-formed", after);
  return 0;
}
