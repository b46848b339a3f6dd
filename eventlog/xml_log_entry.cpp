/*
 * Builds one complete LogEntry element in memory. The category is resolved and the inputs checked
 * first, then a worst-case size is computed and allocated once, and the child elements are
 * appended in a fixed order. A status carried from step to step makes the first failure skip every
 * later append and become the result. The finished buffer belongs to the caller's OwnedXmlBuffer,
 * which is empty after a failure.
 */
#include "eventlog/xml_log_entry.h"

#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/text/typevalue.h>
#include <ktrbas/text/xmlbuf.h>

#include <cstring>
#include <string_view>

#include "eventlog/enhanced_message_id.h"

namespace {

// The longest entity ("&quot;") is six bytes; a data byte takes five ("0xAB,").
constexpr u32 kEscapeGrowth = 6;
constexpr u32 kDataByteText = 5;
// Tags, the time texts and the numbers of one entry, with room to spare.
constexpr u32 kEntryFrame = 512;

constexpr XGValueOptions kEscapedOnce = {0, 1};
constexpr XGValueOptions kPlain = {0, 0};
constexpr XGValueOptions kHexList = {XLT_FORMAT_HEX, 0};

u32 text_length(const char* text) { return text != nullptr ? static_cast<u32>(std::strlen(text)) : 0; }

// A text element; a null text leaves it empty.
s32 add_text(SSUTF8Str* buffer, const char* name, const char* text, u32 length) {
  // The size passed counts the terminating zero, so text must be zero-terminated at length; a null
  // text passes size 0 instead.
  return XGBufCatNode(buffer, name, nullptr, text, text != nullptr ? length + 1 : 0, XLT_TYPE_ASTRING,
                      &kEscapedOnce);
}

s32 add_text(SSUTF8Str* buffer, const char* name, const char* text) {
  return add_text(buffer, name, text, text_length(text));
}

}  // namespace

namespace ktr {

void OwnedXmlBuffer::reset(SSUTF8Str* buffer) {
  // The held buffer is freed before the new one is stored, so the argument must not be the buffer
  // already held.
  if (buffer_ != nullptr) XGBufFree(buffer_, FALSE);
  buffer_ = buffer;
}

s32 build_xml_log_entry(const LogEvent& event, const char* hostName, time_t now, OwnedXmlBuffer& entry) {
  // Dropping the earlier entry first means that the early returns below can't leave stale XML with
  // the caller.
  entry.reset(nullptr);
  const char* category = GetCategoryUTF8StrFromCatID(event.category);
  if (category == nullptr) return KTR_FAILED;
  // An event without data has a null pointer; a pointer with size 0 is refused.
  if (event.data != nullptr && event.dataSize == 0) return KTR_FAILED;

  std::string_view messageId;
  const bool hasMessageId = find_enhanced_message_id(event.description, &messageId);
  const u64 texts = static_cast<u64>(text_length(event.userInfo)) + text_length(event.source) +
                    text_length(event.description) + text_length(event.link) + text_length(category) +
                    text_length(hostName) + messageId.size();
  // Worst case: 100 bytes of text and 10 data bytes give 512 + 600 + 50 = 1162. The sum is 64-bit,
  // so it can't wrap before the limit check, which in turn keeps the cast to u32 lossless.
  const u64 capacity = kEntryFrame + texts * kEscapeGrowth + static_cast<u64>(event.dataSize) * kDataByteText;
  if (capacity > 0x7FFFFFFFu) return KTR_INVALID_PARAMETER;
  entry.reset(XGBufAlloc(static_cast<u32>(capacity), FALSE));
  SSUTF8Str* b = entry.get();
  if (b == nullptr) return KTR_FAILED;

  const s64 timeStamp = static_cast<s64>(now);
  // The message ID is a piece of the description: its own copy ends it.
  char id[kEnhancedMessageIdMax + 1] = {};
  // The array is zero-filled and one byte longer than the maximum, so an ID of up to
  // kEnhancedMessageIdMax bytes stays terminated.
  if (hasMessageId) std::memcpy(id, messageId.data(), messageId.size());

  s32 status = XGBufCatBeginNode(b, "LogEntry", nullptr);
  if (status == KTR_SUCCESS)
    status = XGBufCatNode(b, "TimeStamp", nullptr, &timeStamp, sizeof timeStamp, XLT_TYPE_S64, &kPlain);
  if (status == KTR_SUCCESS)
    status = XGBufCatNode(b, "DateTime", nullptr, &now, sizeof now, XLT_TYPE_TIME, &kPlain);
  if (status == KTR_SUCCESS) status = add_text(b, "ComputerName", hostName);
  if (status == KTR_SUCCESS)
    status = XGBufCatNode(b, "Type", nullptr, &event.type, sizeof event.type, XLT_TYPE_U16, &kPlain);
  if (status == KTR_SUCCESS)
    status = XGBufCatNode(b, "ID", nullptr, &event.eventID, sizeof event.eventID, XLT_TYPE_U32, &kPlain);
  if (status == KTR_SUCCESS && hasMessageId)
    status = add_text(b, "EnhMsgID", id, static_cast<u32>(messageId.size()));
  if (status == KTR_SUCCESS) status = add_text(b, "Link", event.link);
  if (status == KTR_SUCCESS) status = add_text(b, "UserInfo", event.userInfo);
  if (status == KTR_SUCCESS) status = add_text(b, "Source", event.source);
  if (status == KTR_SUCCESS) status = add_text(b, "Category", category);
  if (status == KTR_SUCCESS) status = add_text(b, "Description", event.description);
  if (status == KTR_SUCCESS)
    status = XGBufCatNode(b, "Data", nullptr, event.data, event.dataSize, XLT_TYPE_BINARY, &kHexList);
  if (status == KTR_SUCCESS) status = XGBufCatEndNode(b, "LogEntry");
  // A half-built element is freed here, so it can't be taken for a finished one.
  if (status != KTR_SUCCESS) entry.reset(nullptr);
  return status;
}

}  // namespace ktr
