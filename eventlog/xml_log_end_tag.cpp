#include "eventlog/xml_log_end_tag.h"

#include <unistd.h>

#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view kEndTag = "</EventLog>";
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

}  // namespace

namespace ktr {

bool find_xml_log_end_tag(int fd, u64 size, u64 from, u64* position) {
  if (size < from + kEndTag.size()) return false;
  char window[kWindow];
  // Windows from the end backwards, each overlapping the next by the tag's
  // length less one byte, so that no position is missed.
  u64 high = size;
  for (;;) {
    const u64 low = high - from > kWindow ? high - kWindow : from;
    const u64 length = high - low;
    if (!read_at(fd, window, length, low)) return false;
    for (u64 p = length - kEndTag.size() + 1; p-- > 0;) {
      if (std::memcmp(window + p, kEndTag.data(), kEndTag.size()) == 0) {
        *position = low + p;
        return true;
      }
    }
    if (low == from) return false;
    high = low + kEndTag.size() - 1;
  }
}

}  // namespace ktr
