// Appending to the XML log and clearing it.
//
// The entry is built before the lock is taken. Under the log's lock the new
// entry and a new closing tag are written over the old closing tag with one
// write, so no reader sees the document without its end; should the system
// cut that write short (its writer killed), the next append writes over what
// it left.
#include "eventlog/xml_log.h"

#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/eventlog/xmllog.h>

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string_view>

#include "config/ini_path_lock.h"
#include "eventlog/enhanced_message_id.h"
#include "eventlog/log_clear.h"
#include "eventlog/log_file_io.h"
#include "eventlog/log_file_lock.h"
#include "eventlog/log_host_name.h"
#include "eventlog/log_limits.h"
#include "eventlog/log_rotation.h"
#include "eventlog/xml_log_insertion.h"
#include "eventlog/xml_log_entry.h"
#include "eventlog/xml_text_check.h"
#include "support/heap_block.h"

namespace {

constexpr u32 kHostNameRoom = 256;
// A file this short holds no document yet: it is written from the start.
constexpr u64 kNoDocumentSize = 37;

const std::string_view kHeader = xmlLogFileHdr;
const std::string_view kBeginTag = xmlLogBeginTag;
const std::string_view kEndTag = xmlLogEndTag;

// A text the entry may carry: absent (when allowed), or 1 to max bytes of
// XML text.
bool is_valid_text(const char* text, size_t max, bool optional) {
  if (text == nullptr) return optional;
  const size_t length = strnlen(text, max + 1);
  return length >= 1 && length <= max && ktr::is_xml_text(std::string_view(text, length));
}

bool is_valid_event(const char* path, const ktr::LogEvent& e) {
  if (path == nullptr || e.description == nullptr) return false;
  if (e.data == nullptr && e.dataSize != 0) return false;
  if (e.dataSize > ktr::kLogDataMax) return false;
  if (!is_valid_text(e.userInfo, KTR_XML_LOG_TEXT_MAX, true)) return false;
  if (!is_valid_text(e.source, KTR_XML_LOG_TEXT_MAX, true)) return false;
  if (!is_valid_text(e.description, KTR_XML_LOG_DESCRIPTION_MAX, false)) return false;
  // The link has no length limit of its own.
  return e.link == nullptr || ktr::is_xml_text(e.link);
}

// A host name that is not XML text is recorded with its odd bytes as "?".
void make_xml_text(char* text) {
  if (ktr::is_xml_text(text)) return;
  for (char* c = text; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte > 0x7E) *c = '?';
  }
}

std::string_view text_of(const ktr::OwnedXmlBuffer& buffer) {
  return buffer.get() != nullptr ? std::string_view(buffer.get()->pStr, buffer.get()->length) : std::string_view();
}

iovec piece(std::string_view text) { return {const_cast<char*>(text.data()), text.size()}; }

// Writes the entry into the open log under its lock; a log that was just
// rotated starts with the backup entry, in the same write.
s32 write_entry(const ktr::LogFile& file, std::string_view backupEntry, std::string_view entry) {
  u64 size = 0;
  if (!file.size(&size)) return KTR_FAILED;
  ktr::XmlLogInsertion where = {0, true};
  if (size > kNoDocumentSize && !ktr::find_xml_log_insertion(file.fd(), size, &where)) return KTR_WRONG_KIND;
  s32 status = KTR_SUCCESS;
  u64 end = where.at;
  if (where.fresh) {
    const iovec pieces[] = {piece(kHeader), piece(kBeginTag), piece(backupEntry), piece(entry), piece(kEndTag)};
    status = file.write(pieces, 5, 0);
    end = kHeader.size() + kBeginTag.size() + backupEntry.size() + entry.size() + kEndTag.size();
  } else {
    const iovec pieces[] = {piece(entry), piece(kEndTag)};
    status = file.write(pieces, 2, static_cast<s64>(where.at));
    end += entry.size() + kEndTag.size();
  }
  // Bytes the new end did not cover (behind the old tag, or left by a cut
  // append) would follow the document's end: they go.
  if (status == KTR_SUCCESS && size > end && ::ftruncate(file.fd(), static_cast<off_t>(end)) != 0)
    status = KTR_WRITE_FAILED;
  return status;
}

ktr::LogEvent backup_event(const ktr::LogEvent& event) {
  std::string_view id;
  const bool enhanced = ktr::find_enhanced_message_id(event.description, &id);
  return {KTR_LOG_TYPE_INFORMATION, KTR_LOG_CATEGORY_DATA_ENGINE, 1, event.userInfo, event.source,
          enhanced ? utf8LogBackupCreated_enh_en_US : utf8LogBackupCreated_en_US, logBackupHintURL, nullptr, 0};
}

s32 clear_xml_log(const char* path, u16 category, const char* userInfo, const char* source,
                  const char* description) {
  const ktr::LogEvent cleared = {KTR_LOG_TYPE_INFORMATION, category, 0, userInfo, source, description,
                                 logClearHintURL, nullptr, 0};
  return ktr::clear_log(path, cleared, ktr::append_xml_log);
}

}  // namespace

namespace ktr {

s32 append_xml_log(const char* path, const LogEvent& event, u32 maxSize, s64 mode) {
  if (!is_valid_event(path, event)) return KTR_INVALID_PARAMETER;
  s32 status = CreateLogDir(path);
  if (status != KTR_SUCCESS) return status;

  HeapBlock<char> hostName;
  if (!hostName.allocate(kHostNameRoom)) return KTR_OUT_OF_MEMORY;
  status = log_host_name(hostName.get(), kHostNameRoom);
  if (status != KTR_SUCCESS) return status;
  make_xml_text(hostName.get());

  const time_t now = std::time(nullptr);
  OwnedXmlBuffer built;
  status = build_xml_log_entry(event, hostName.get(), now, built);
  if (status != KTR_SUCCESS) return status;
  const std::string_view entry = text_of(built);

  // A full log is rotated under the lock, and the new log begins with the
  // backup entry before any other writer's entry. The backup entry is made
  // beforehand, when the log looks full; without it the log still rotates.
  const u32 fileMode = log_file_mode(path, mode);  // the old log's, kept by the new one
  const bool mayRotate = log_is_full(path, maxSize, static_cast<u32>(entry.size()));
  OwnedXmlBuffer backupBuilt;
  if (mayRotate) build_xml_log_entry(backup_event(event), hostName.get(), now, backupBuilt);

  ini::PathLock lock;
  status = lock_log_file(lock, path);
  if (status != KTR_SUCCESS) return status;
  const bool rotated = mayRotate && log_is_full(path, maxSize, static_cast<u32>(entry.size())) &&
                       move_log_to_backup(path) == KTR_SUCCESS;
  LogFile file;
  if (!file.open(path, 0, fileMode)) return KTR_FAILED;
  return write_entry(file, rotated ? text_of(backupBuilt) : std::string_view(), entry);
}

}  // namespace ktr

extern "C" {

s32 AppendToXMLLog(const astring* path, u16 type, u16 category, u32 eventID, const astring* userInfo,
                   const astring* source, const astring* description, const astring* link, const u8* data,
                   u32 dataSize, u32 maxSize) {
  const ktr::LogEvent event = {type, category, eventID, userInfo, source, description, link, data, dataSize};
  return ktr::append_xml_log(path, event, maxSize, ktr::kModeFromFile);
}

s32 ClearXMLLog(const astring* path, u16 category, const astring* userInfo, const astring* source) {
  return clear_xml_log(path, category, userInfo, source, utf8LogCleared_en_US);
}

s32 ClearXMLLogEnh(const astring* path, u16 category, const astring* userInfo, const astring* source) {
  return clear_xml_log(path, category, userInfo, source, utf8LogCleared_enh_en_US);
}

}  // extern "C"
