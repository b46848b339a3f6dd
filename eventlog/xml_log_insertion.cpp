#include "eventlog/xml_log_insertion.h"

#include <ktrbas/eventlog/xmllog.h>

#include <unistd.h>

#include <cstring>
#include <string_view>

namespace {

const std::string_view kHeader = xmlLogFileHdr;
const std::string_view kBeginTag = xmlLogBeginTag;
const std::string_view kEndTag = xmlLogEndTag;
constexpr std::string_view kEntryEnd = "</LogEntry>";
// Almost always the tag is the file's last bytes: one small read finds it.
constexpr u64 kWindow = 4096;

bool read_at(int fd, char* into, u64 length, u64 offset) {
  u64 done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, into + done, length - done, static_cast<off_t>(offset + done));
    if (n <= 0) return false;
    done += static_cast<u64>(n);
  }
  return true;
}

// The last position from `from` on where needle starts, searching windows
// from the end backwards; each overlaps the next by the needle's length less
// one byte, so that no position is missed.
bool find_last(int fd, u64 size, u64 from, std::string_view needle, u64* position) {
  if (size < from + needle.size()) return false;
  char window[kWindow];
  u64 high = size;
  for (;;) {
    const u64 low = high - from > kWindow ? high - kWindow : from;
    const u64 length = high - low;
    if (!read_at(fd, window, length, low)) return false;
    for (u64 p = length - needle.size() + 1; p-- > 0;) {
      if (std::memcmp(window + p, needle.data(), needle.size()) == 0) {
        *position = low + p;
        return true;
      }
    }
    if (low == from) return false;
    high = low + needle.size() - 1;
  }
}

// A cut append wrote a prefix of its bytes over the closing tag, or over the
// start of a new file. Every value in an entry is escaped, so the cut entry
// holds no "</LogEntry>" and starts with "<": it begins right after the last
// complete entry (or the start tag) and is dropped.
bool find_cut_append(int fd, u64 size, ktr::XmlLogInsertion* where) {
  const u64 frame = kHeader.size() + kBeginTag.size();
  char start[64];
  const u64 known = size < frame ? size : frame;
  if (!read_at(fd, start, known, 0)) return false;
  const bool framed = std::memcmp(start, kHeader.data(), kHeader.size()) == 0 &&
                      (known < frame ? std::memcmp(start + kHeader.size(), kBeginTag.data(), known - kHeader.size())
                                     : std::memcmp(start + kHeader.size(), kBeginTag.data(), kBeginTag.size())) == 0;
  if (!framed) return false;
  if (size <= frame) {
    *where = {0, true};
    return true;
  }
  u64 at = frame;
  u64 last = 0;
  if (find_last(fd, size, frame, kEntryEnd, &last)) at = last + kEntryEnd.size();
  if (at < size) {
    char first = 0;
    if (!read_at(fd, &first, 1, at) || first != '<') return false;
  }
  *where = {at, false};
  return true;
}

}  // namespace

namespace ktr {

bool find_xml_log_insertion(int fd, u64 size, XmlLogInsertion* where) {
  u64 at = 0;
  if (find_last(fd, size, kHeader.size(), kEndTag, &at)) {
    *where = {at, false};
    return true;
  }
  return find_cut_append(fd, size, where);
}

}  // namespace ktr
