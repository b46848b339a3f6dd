#include "eventlog/text_log_tail.h"

#include <ktrbas/eventlog/textlog.h>

#include <unistd.h>

#include <cstring>

namespace {

constexpr u64 kHeaderBytes = sizeof uniTXTFileHdr;
// CR LF CR LF as little-endian units: the end of the header and of every record.
constexpr u8 kRecordEnd[] = {0x0D, 0x00, 0x0A, 0x00, 0x0D, 0x00, 0x0A, 0x00};
constexpr u64 kEndBytes = sizeof kRecordEnd;
// How much of the tail is read at a time while looking for the last record end.
constexpr u64 kChunk = 4096;

bool read_at(int fd, u8* into, u64 length, u64 offset) {
  return ::pread(fd, into, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
}

bool ends_with_record_end(const u8* bytes, u64 end) {
  return std::memcmp(bytes + end - kEndBytes, kRecordEnd, kEndBytes) == 0;
}

}  // namespace

namespace ktr {

bool examine_text_log_tail(int fd, u64 size, TextLogTail* tail) {
  *tail = {false, size};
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

  // Walk back from the end, a chunk at a time, to the end of the last whole
  // record; record ends lie on unit boundaries, after the header's own end.
  u8 buffer[kChunk + kEndBytes];
  u64 high = size & ~u64{1};
  while (high > kHeaderBytes) {
    const u64 low = high - kHeaderBytes > kChunk ? high - kChunk : kHeaderBytes;
    const u64 from = low - kEndBytes;
    if (!read_at(fd, buffer, high - from, from)) return false;
    for (u64 end = high; end > low; end -= 2) {
      if (ends_with_record_end(buffer, end - from)) {
        tail->keep = end;
        return true;
      }
    }
    high = low;
  }
  tail->keep = kHeaderBytes;
  return true;
}

}  // namespace ktr
