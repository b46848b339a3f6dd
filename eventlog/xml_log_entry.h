// One LogEntry element of the XML log, built in an XML buffer.
#pragma once

#include <ktrbas/text/unicode.h>

#include <ctime>

#include "eventlog/log_event.h"

namespace ktr {

// An XML buffer, freed with XGBufFree when it goes.
class OwnedXmlBuffer {
 public:
  OwnedXmlBuffer() = default;
  ~OwnedXmlBuffer() { reset(nullptr); }
  OwnedXmlBuffer(const OwnedXmlBuffer&) = delete;
  OwnedXmlBuffer& operator=(const OwnedXmlBuffer&) = delete;
  SSUTF8Str* get() const { return buffer_; }
  void reset(SSUTF8Str* buffer);

 private:
  SSUTF8Str* buffer_ = nullptr;
};

// The element for event, recorded at now on the machine hostName: 0 with the
// buffer in entry, or the first failure: -1 for an
// unknown category or data with a size of 0, 272 without memory, a status of
// the XML buffer. Every text is escaped once; an allocation failure can
// never leave a piece out, because the buffer is made large enough at once.
s32 build_xml_log_entry(const LogEvent& event, const char* hostName, time_t now, OwnedXmlBuffer& entry);

}  // namespace ktr
