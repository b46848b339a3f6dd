#include "eventlog/text_log_tail.h"

#include <ktrbas/eventlog/textlog.h>

#include <unistd.h>

#include <cstring>

namespace {

constexpr u64 kHeaderBytes = sizeof uniTXTFileHdr;
// CR LF CR LF as little-endian units.
constexpr u8 kRecordEnd[] = {0x0D, 0x00, 0x0A, 0x00, 0x0D, 0x00, 0x0A, 0x00};

bool read_at(int fd, u8* into, u64 length, u64 offset) {
  return ::pread(fd, into, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
}

void add(ktr::TextLogTail* tail, const u8* bytes, u32 count) {
  std::memcpy(tail->closing + tail->closingLength, bytes, count);
  tail->closingLength += count;
}

}  // namespace

namespace ktr {

bool examine_text_log_tail(int fd, u64 size, TextLogTail* tail) {
  *tail = {false, {}, 0};
  if (size < kHeaderBytes) {
    // A header cut short is begun again; other bytes there are not ours.
    u8 start[kHeaderBytes];
    if (!read_at(fd, start, size, 0)) return false;
    tail->restart = std::memcmp(start, uniTXTFileHdr, size) == 0;
    return true;
  }
  // Only a log this library began is mended; other bytes are left as they are.
  u8 header[kHeaderBytes];
  if (!read_at(fd, header, kHeaderBytes, 0)) return false;
  if (std::memcmp(header, uniTXTFileHdr, kHeaderBytes) != 0) return true;
  if (size % 2 != 0) {
    const u8 zero = 0;
    add(tail, &zero, 1);
    add(tail, kRecordEnd, sizeof kRecordEnd);
    return true;
  }
  u8 last[sizeof kRecordEnd];
  if (!read_at(fd, last, sizeof last, size - sizeof last)) return false;
  // Finish the cut line (CR, or CR LF missing) and the record.
  u32 kept = 0;  // bytes of the record end the file already has
  if (std::memcmp(last, kRecordEnd, 8) == 0) {
    kept = 8;
  } else if (std::memcmp(last + 2, kRecordEnd, 6) == 0) {
    kept = 6;
  } else if (std::memcmp(last + 4, kRecordEnd, 4) == 0) {
    kept = 4;
  } else if (std::memcmp(last + 6, kRecordEnd, 2) == 0) {
    kept = 2;
  }
  add(tail, kRecordEnd + kept, static_cast<u32>(sizeof kRecordEnd) - kept);
  return true;
}

}  // namespace ktr
