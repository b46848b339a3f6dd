// Writers of single record pieces to an open text log stream. Each piece is
// made in memory and goes to the stream with one write.
#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/ini/writer.h>

#include <cstdio>

#include "eventlog/text_log_pieces.h"
#include "eventlog/unit_buffer.h"

namespace {

// A stream of up to this many bytes still gets the header; from 256 on it is taken to have one.
constexpr u32 kHeaderlessSize = 255;

// No units is a success that leaves the stream alone, as for a dump without data. fwrite counts
// whole 2-byte units, so a smaller count means the piece was cut short.
s32 write_units(FILE* stream, const ktr::UnitBuffer& units) {
  if (units.size() == 0) return KTR_SUCCESS;
  return std::fwrite(units.data(), 2, units.size(), stream) == units.size() ? KTR_SUCCESS : KTR_WRITE_FAILED;
}

s32 write_repeated(FILE* stream, u16 unit, u32 count) {
  if (stream == nullptr || count == 0) return KTR_INVALID_PARAMETER;
  ktr::UnitBuffer units;
  if (!units.append_repeated(unit, count)) return KTR_FAILED;
  return write_units(stream, units);
}

// Makes a piece with make, then writes it.
template <typename Make>
s32 write_piece(FILE* stream, Make make) {
  // Checked before make runs, so a null stream is reported ahead of a piece that cannot be made.
  if (stream == nullptr) return KTR_INVALID_PARAMETER;
  ktr::UnitBuffer units;
  s32 status = make(units);
  // When make fails, its status is returned and nothing of the piece reaches the stream.
  return status == KTR_SUCCESS ? write_units(stream, units) : status;
}

}  // namespace

extern "C" {

s32 UniAppendHdr(FILE* stream) {
  if (stream == nullptr) return KTR_INVALID_PARAMETER;
  const u32 size = GetStreamFileSize(stream);
  // The all-ones size is taken as a failed query; without this test it would pass for a long file
  // that has its header.
  if (size == 0xFFFFFFFFu) return KTR_FAILED;
  if (size > kHeaderlessSize) return KTR_SUCCESS;
  return std::fwrite(uniTXTFileHdr, sizeof uniTXTFileHdr, 1, stream) == 1 ? KTR_SUCCESS : KTR_WRITE_FAILED;
}

s32 UniAppendTab(FILE* stream, u32 count) { return write_repeated(stream, ktr::kUnitTab, count); }

s32 UniAppendWhiteSpace(FILE* stream, u32 count) { return write_repeated(stream, ktr::kUnitBlank, count); }

s32 UniAppendCRLF(FILE* stream, u32 count) {
  // add_crlf would succeed with a count of 0 and write nothing, so the count is refused here, as
  // write_repeated does for tabs and blanks.
  if (count == 0) return KTR_INVALID_PARAMETER;
  return write_piece(stream, [count](ktr::UnitBuffer& u) { return ktr::add_crlf(u, count); });
}

s32 UniAppendUStr(FILE* stream, const ustring* text) {
  // append reads up to the zero unit and has no null check of its own.
  if (text == nullptr) return KTR_INVALID_PARAMETER;
  return write_piece(stream, [text](ktr::UnitBuffer& u) { return u.append(text) ? KTR_SUCCESS : KTR_FAILED; });
}

s32 UniAppendUnSigned32Int(FILE* stream, u32 value) {
  return write_piece(stream, [value](ktr::UnitBuffer& u) { return ktr::add_decimal(u, value); });
}

// A null time comes back from add_date_time as KTR_FAILED, not as KTR_INVALID_PARAMETER.
s32 UniAppendDateTime(FILE* stream, const time_t* time) {
  return write_piece(stream, [time](ktr::UnitBuffer& u) { return ktr::add_date_time(u, time); });
}

s32 UniAppendHostName(FILE* stream) {
  return write_piece(stream, [](ktr::UnitBuffer& u) { return ktr::add_host_name(u); });
}

// The second argument is ignored. Null data or a size of 0 succeeds without output.
s32 UniAppendBufferDump(FILE* stream, void*, const u8* data, u32 size) {
  return write_piece(stream, [data, size](ktr::UnitBuffer& u) { return ktr::add_data_dump(u, data, size); });
}

}  // extern "C"
