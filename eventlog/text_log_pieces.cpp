/*
 * Values become UCS-2 units at the end of a caller's UnitBuffer, so a piece is complete in memory
 * before it is written. Numbers, times and the host name are converted into a stack array and pass
 * through add_converted; the dump is formatted as narrow lines and widened on append. A failure
 * can leave part of a piece in the buffer.
 */
#include "eventlog/text_log_pieces.h"

#include <ktrbas/text/numbers.h>
#include <ktrbas/text/unicode.h>

#include "eventlog/log_host_name.h"
#include "text/hex_dump.h"

namespace {

constexpr u32 kHostNameRoom = 64;
// A u32 in decimal, a sign and the zero unit.
constexpr u32 kDecimalRoom = 16;
constexpr u32 kTimeRoom = 32;

// The conversion runs while the arguments are evaluated, so units is already filled here; a
// conversion error of whatever kind becomes KTR_FAILED.
s32 add_converted(ktr::UnitBuffer& out, const ustring* units, s32 status) {
  if (status != KTR_SUCCESS) return KTR_FAILED;
  return out.append(units) ? KTR_SUCCESS : KTR_FAILED;
}

}  // namespace

namespace ktr {

s32 add_crlf(UnitBuffer& out, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    const u16 crlf[] = {kUnitCR, kUnitLF};
    if (!out.append(crlf, 2)) return KTR_FAILED;
  }
  return KTR_SUCCESS;
}

s32 add_decimal(UnitBuffer& out, u32 value) {
  ustring text[kDecimalRoom] = {};
  u32 size = sizeof text;
  return add_converted(out, text, UCS2UnSigned32ToStr(value, 10, text, &size));
}

s32 add_date_time(UnitBuffer& out, const time_t* time) {
  if (time == nullptr) return KTR_FAILED;
  ustring text[kTimeRoom] = {};
  u32 size = sizeof text;
  return add_converted(out, text, UCS2TimeToStr(time, text, &size));
}

s32 add_host_name(UnitBuffer& out) {
  char name[kHostNameRoom];
  if (log_host_name(name, sizeof name) != KTR_SUCCESS) return KTR_FAILED;
  ustring text[kHostNameRoom] = {};
  u32 size = sizeof text;
  return add_converted(out, text, UTF8StrToUCS2Str(text, &size, name));
}

s32 add_data_dump(UnitBuffer& out, const u8* data, u32 size) {
  if (data == nullptr || size == 0) return KTR_SUCCESS;
  // Rounds up: 17 bytes at 16 to a line give (17 + 15) / 16 = 2 lines.
  const u32 lines = (size + kHexDumpBytesPerLine - 1) / kHexDumpBytesPerLine;
  // append_ascii grows only to the exact length, so without this each line could reallocate.
  if (!out.reserve(out.size() + lines * kHexDumpLineLength)) return KTR_FAILED;
  char line[kHexDumpLineLength + 1];
  for (u32 start = 0; start < size; start += kHexDumpBytesPerLine) {
    const u32 count = size - start < kHexDumpBytesPerLine ? size - start : kHexDumpBytesPerLine;
    format_hex_dump_line(line, start, data + start, count);
    if (!out.append_ascii({line, kHexDumpLineLength})) return KTR_FAILED;
  }
  return KTR_SUCCESS;
}

}  // namespace ktr
