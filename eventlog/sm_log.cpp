// Logging an event to, and clearing, every selected log: the system log, the
// text log and the XML log.
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/eventlog/xmllog.h>
#include <ktrbas/support/sysservices.h>

#include "eventlog/log_limits.h"
#include "support/heap_block.h"

namespace {

// The maximum size of a log; the minimum when the table cannot say.
u32 max_size_of(const char* path) {
  u32 maxSize = gSMLogMaxSizeMin;
  if (GetSMLogMaxSize(path, &maxSize) != KTR_SUCCESS) maxSize = gSMLogMaxSizeMin;
  return maxSize;
}

using ClearText = s32 (*)(const astring*, u16, const astring*);
using ClearXml = s32 (*)(const astring*, u16, const astring*, const astring*);

s32 clear_selected(u8 selection, u16 category, const char* source, ClearText clearText, ClearXml clearXml) {
  if (selection == 0) return KTR_INVALID_PARAMETER;
  if ((selection & KTR_LOG_SELECT_SYSLOG) != 0) return KTR_NOT_SUPPORTED;
  ktr::HeapBlock<char> path;
  if (!path.allocate(ktr::kLogPathMax)) return KTR_FAILED;
  if ((selection & KTR_LOG_SELECT_TEXT) != 0) {
    u32 size = ktr::kLogPathMax;
    s32 status = GetSMLogPathFileName(KTR_LOG_SELECT_TEXT, path.get(), &size);
    if (status == KTR_SUCCESS) status = clearText(path.get(), category, source);
    if (status != KTR_SUCCESS) return status;
  }
  if ((selection & KTR_LOG_SELECT_XML) == 0) return KTR_SUCCESS;
  u32 size = ktr::kLogPathMax;
  s32 status = GetSMLogPathFileName(KTR_LOG_SELECT_XML, path.get(), &size);
  if (status != KTR_SUCCESS) return status;
  return clearXml(path.get(), category, UTF8defaultUserInfo_en_US, source);
}

}  // namespace

extern "C" {

s32 AppendToSMLog(u8 selection, u16 type, u16 category, u32 eventID, const astring* source,
                  const astring* description, const u8* data, u32 dataSize) {
  if (selection == 0) return KTR_INVALID_PARAMETER;
  if ((selection & KTR_LOG_SELECT_SYSLOG) != 0) OSAppendToSysLog(type, category, eventID, source, description);

  ktr::HeapBlock<char> path;
  if (!path.allocate(ktr::kLogPathMax)) return KTR_FAILED;
  // A text log that could not be written is reported when the XML log has
  // nothing worse to say: a caller must not see success for a lost event.
  s32 textStatus = KTR_SUCCESS;
  if ((selection & KTR_LOG_SELECT_TEXT) != 0) {
    u32 size = ktr::kLogPathMax;
    s32 status = GetSMLogPathFileName(KTR_LOG_SELECT_TEXT, path.get(), &size);
    if (status != KTR_SUCCESS) return status;
    textStatus = AppendToUNITXTLog(path.get(), type, category, eventID, source, description, data, dataSize,
                                   max_size_of(path.get()));
  }
  if ((selection & KTR_LOG_SELECT_XML) == 0) return textStatus;
  u32 size = ktr::kLogPathMax;
  s32 status = GetSMLogPathFileName(KTR_LOG_SELECT_XML, path.get(), &size);
  if (status == KTR_SUCCESS) {
    status = AppendToXMLLog(path.get(), type, category, eventID, nullptr, source, description, nullptr, data,
                            dataSize, max_size_of(path.get()));
  }
  return status != KTR_SUCCESS ? status : textStatus;
}

s32 ClearSMLog(u8 selection, u16 category, const astring* source) {
  return clear_selected(selection, category, source, ClearUNITXTLog, ClearXMLLog);
}

s32 ClearSMLogEnh(u8 selection, u16 category, const astring* source) {
  return clear_selected(selection, category, source, ClearUNITXTLogEnh, ClearXMLLogEnh);
}

}  // extern "C"
