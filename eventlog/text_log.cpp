// Appending to the text log and clearing it.
//
// The record is made in memory before the lock is taken; under the log's
// lock the header (for a new file) and the record go to the end of the file
// with one write, so records never interleave; should the system cut that
// write short (its writer killed), the next append first cuts off what was
// written of that record, so the log holds whole records only.
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/text/unicode.h>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <ctime>

#include "config/ini_path_lock.h"
#include "eventlog/log_clear.h"
#include "eventlog/log_event.h"
#include "eventlog/log_file_io.h"
#include "eventlog/log_file_lock.h"
#include "eventlog/log_limits.h"
#include "eventlog/log_rotation.h"
#include "eventlog/text_log_record.h"
#include "eventlog/text_log_tail.h"
#include "eventlog/unit_buffer.h"
#include "support/heap_block.h"

namespace {

// Source and description are converted in buffers of this many bytes.
constexpr u32 kTextRoom = 2048;
// A file this short has no header yet.
constexpr u64 kHeaderlessSize = 255;
constexpr u32 kHeaderBytes = sizeof uniTXTFileHdr;

// The size a record may take in the file, for the rotation check.
u32 estimated_record_bytes(u32 sourceUnits, u32 descriptionUnits, u32 dataSize) {
  return 2 * (sourceUnits + ((dataSize >> 4) + 1) * 83 + 1024 + descriptionUnits);
}

u32 unit_count(const ustring* text) {
  u32 n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// text converted into a heap buffer of kTextRoom bytes.
s32 convert(const char* text, ktr::HeapBlock<ustring>& units) {
  if (!units.allocate(kTextRoom / 2)) return KTR_FAILED;
  u32 size = kTextRoom;
  s32 status = UTF8StrToUCS2Str(units.get(), &size, text);
  if (status != KTR_SUCCESS) return status;
  return units[0] == 0 ? KTR_INVALID_PARAMETER : KTR_SUCCESS;
}

// The record that opens a rotated log: without memory for it the log still
// rotates, only without it.
void make_backup_record(const ustring* source, time_t now, ktr::UnitBuffer& out) {
  ustring description[32];
  u32 size = sizeof description;
  if (UTF8StrToUCS2Str(description, &size, utf8LogBackupCreated_en_US) != KTR_SUCCESS) return;
  const ktr::TextLogRecord record = {uniTypeInformation_en_US,
                                     GetCategoryUTF8StrFromCatID(KTR_LOG_CATEGORY_DATA_ENGINE),
                                     1,
                                     source,
                                     description,
                                     nullptr,
                                     0};
  if (ktr::build_text_log_record(record, &now, out) != KTR_SUCCESS) out.clear();
}

// Under the log's lock: rotates a log that is still full (the new log then
// starts with the backup record), then writes the header of a new log and
// the record with one write.
s32 write_record(const char* path, bool mayRotate, const ktr::UnitBuffer& backupRecord, u32 estimate,
                 u32 maxSize, const ktr::UnitBuffer& record, u32 mode) {
  ktr::ini::PathLock lock;
  s32 status = ktr::lock_log_file(lock, path);
  if (status != KTR_SUCCESS) return status;
  const bool rotated = mayRotate && ktr::log_is_full(path, maxSize, estimate) &&
                       ktr::move_log_to_backup(path) == KTR_SUCCESS;
  ktr::LogFile file;
  if (!file.open(path, O_APPEND, mode)) return KTR_FAILED;
  u64 size = 0;
  ktr::TextLogTail tail;
  if (!file.size(&size) || !ktr::examine_text_log_tail(file.fd(), size, &tail)) return KTR_FAILED;
  if (tail.restart && ::ftruncate(file.fd(), 0) != 0) return KTR_WRITE_FAILED;
  // What a killed writer left of its record goes; the whole records stay.
  if (!tail.restart && tail.keep < size) {
    if (::ftruncate(file.fd(), static_cast<off_t>(tail.keep)) != 0) return KTR_WRITE_FAILED;
  }
  iovec pieces[3];
  int count = 0;
  if (size <= kHeaderlessSize) pieces[count++] = {const_cast<ustring*>(uniTXTFileHdr), kHeaderBytes};
  if (rotated && backupRecord.size() != 0) {
    pieces[count++] = {const_cast<u16*>(backupRecord.data()), backupRecord.bytes()};
  }
  pieces[count++] = {const_cast<u16*>(record.data()), record.bytes()};
  return file.write(pieces, count, -1);
}

s32 append_text_log(const char* path, const ktr::LogEvent& event, u32 maxSize, s64 mode) {
  if (path == nullptr || event.source == nullptr) return KTR_INVALID_PARAMETER;
  if (event.data == nullptr && event.dataSize != 0) return KTR_INVALID_PARAMETER;
  if (event.dataSize > ktr::kLogDataMax) return KTR_INVALID_PARAMETER;

  ktr::HeapBlock<ustring> source;
  ktr::HeapBlock<ustring> description;
  s32 status = convert(event.source, source);
  if (status != KTR_SUCCESS) return status;
  status = convert(event.description, description);
  if (status != KTR_SUCCESS) return status;

  const char* category = GetCategoryUTF8StrFromCatID(event.category);
  if (category == nullptr) return KTR_FAILED;
  // An unknown type is refused before anything, a rotation included, is written.
  const ustring* typeLabel = ktr::text_log_type_label(event.type);
  if (typeLabel == nullptr) return KTR_INVALID_PARAMETER;

  status = CreateLogDir(path);
  if (status != KTR_SUCCESS) return status;

  const time_t now = std::time(nullptr);
  const ktr::TextLogRecord record = {typeLabel, category, event.eventID, source.get(), description.get(),
                                     event.data, event.dataSize};
  ktr::UnitBuffer units;
  status = ktr::build_text_log_record(record, &now, units);
  if (status != KTR_SUCCESS) return status;

  // The backup record is made beforehand when the log looks full; the
  // rotation itself is decided under the lock.
  const u32 fileMode = ktr::log_file_mode(path, mode);
  const u32 estimate = estimated_record_bytes(unit_count(source.get()), unit_count(description.get()),
                                              event.dataSize);
  const bool mayRotate = ktr::log_is_full(path, maxSize, estimate);
  ktr::UnitBuffer backup;
  if (mayRotate) make_backup_record(source.get(), now, backup);
  return write_record(path, mayRotate, backup, estimate, maxSize, units, fileMode);
}

s32 clear_text_log(const char* path, u16 category, const char* source, const char* description) {
  const ktr::LogEvent cleared = {KTR_LOG_TYPE_INFORMATION, category, 0, nullptr, source, description,
                                 nullptr, nullptr, 0};
  return ktr::clear_log(path, cleared, append_text_log);
}

}  // namespace

extern "C" {

s32 AppendToUNITXTLog(const astring* path, u16 type, u16 category, u32 eventID, const astring* source,
                      const astring* description, const u8* data, u32 dataSize, u32 maxSize) {
  const ktr::LogEvent event = {type, category, eventID, nullptr, source, description, nullptr, data, dataSize};
  return append_text_log(path, event, maxSize, ktr::kModeFromFile);
}

s32 ClearUNITXTLog(const astring* path, u16 category, const astring* source) {
  return clear_text_log(path, category, source, utf8LogCleared_en_US);
}

s32 ClearUNITXTLogEnh(const astring* path, u16 category, const astring* source) {
  return clear_text_log(path, category, source, utf8LogCleared_enh_en_US);
}

}  // extern "C"
