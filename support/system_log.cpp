// Lines of the suite's services and of this layer in the system log.
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/support/attach.h>
#include <ktrbas/support/sysservices.h>
#include <ktrbas/text/typevalue.h>

#include <pthread.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "support/heap_block.h"
#include "support/system_log_switch.h"

namespace {

constexpr u32 kLineBufferSize = OS_SYSLOG_LINE_MAX + 1;
// The room the type-value conversion asks for a u32's text.
constexpr u32 kNumberSize = 16;

// The identity is process-wide state of the system log: one library call
// at a time opens, writes and closes, so no line goes out under another
// call's identity.
pthread_mutex_t syslogLock = PTHREAD_MUTEX_INITIALIZER;

// Appends to a line buffer, cutting what does not fit.
class LineBuilder {
 public:
  explicit LineBuilder(char* buffer) : buffer_(buffer) { buffer_[0] = '\0'; }
  void append(std::string_view text) {
    size_t room = OS_SYSLOG_LINE_MAX - length_;
    size_t n = text.size() < room ? text.size() : room;
    std::memcpy(buffer_ + length_, text.data(), n);
    length_ += n;
    buffer_[length_] = '\0';
  }
  void blank_carriage_returns() {
    for (size_t i = 0; i < length_; ++i) {
      if (buffer_[i] == '\r') buffer_[i] = ' ';
    }
  }

 private:
  char* buffer_;
  size_t length_ = 0;
};

s32 decimal(u32 value, char (&text)[kNumberSize]) {
  u32 size = sizeof text;
  return XLTTypeValueToUTF8(&value, sizeof value, text, &size, XLT_TYPE_U32);
}

int priority_of(u16 logType) {
  if (OSTypeGet() == KTR_OS_TYPE_VMWARE_ESX) return LOG_ALERT;
  switch (logType) {
    case OS_SYSLOG_TYPE_ERROR: return LOG_ERR;
    case OS_SYSLOG_TYPE_WARNING: return LOG_WARNING;
    default: return LOG_INFO;
  }
}

}  // namespace

extern "C" s32 OSAppendToSysLog(u16 logType, u16 category, u32 eventID, const astring* source,
                                const astring* message) {
  if (ktr::system_log_state() == -1) return KTR_SUCCESS;
  const char* categoryName = GetCategoryUTF8StrFromCatID(category);
  if (categoryName == nullptr) return KTR_FAILED;

  char pidText[kNumberSize];
  char eventText[kNumberSize];
  if (s32 status = decimal(static_cast<u32>(::getpid()), pidText); status != KTR_SUCCESS) return status;
  if (s32 status = decimal(eventID, eventText); status != KTR_SUCCESS) return status;
  ktr::HeapBlock<char> buffer;
  if (!buffer.allocate(kLineBufferSize)) return KTR_OUT_OF_MEMORY;
  LineBuilder line(buffer.get());
  line.append(pidText);
  line.append(" ");
  line.append(eventText);
  line.append(" - ");
  line.append(categoryName);
  line.append("  ");
  if (message != nullptr) line.append(message);
  line.blank_carriage_returns();

  pthread_mutex_lock(&syslogLock);
  openlog(source, LOG_NDELAY, LOG_DAEMON);
  // The line is data: a "%" in a message must never be read as a format.
  syslog(priority_of(logType), "%s", buffer.get());
  closelog();
  pthread_mutex_unlock(&syslogLock);
  return KTR_SUCCESS;
}
