// Time zone, broken-down time and the C library's fixed text form of a time.
#include <ktrbas/text/wide_string.h>

#include <ctime>

#include "text/bounded_status.h"

namespace {

using namespace ktr::bounded;

// asctime_r and ctime_r write 26 characters: 24 of text, a line feed and a terminator.
constexpr size_t kTimeTextSize = 26;

bool time_fields_valid(const struct tm& tm) {
  return static_cast<unsigned>(tm.tm_sec) <= 59 && static_cast<unsigned>(tm.tm_min) <= 59 &&
         static_cast<unsigned>(tm.tm_hour) <= 23 && tm.tm_mday >= 1 && tm.tm_mday <= 31 &&
         tm.tm_mon <= 11 && tm.tm_year >= 0 && tm.tm_wday <= 6 && tm.tm_yday <= 365;
}

}  // namespace

extern "C" {

s32 _get_timezone(s32* out) {
  if (out == nullptr) return kInvalid;
  // timezone is only set once the zone has been read.
  tzset();
  *out = static_cast<s32>(timezone);
  return kOk;
}

s32 localtime_s(struct tm* out, const time_t* time) {
  if (time == nullptr) return kInvalid;
  if (out == nullptr) return kInvalid;
  return localtime_r(time, out) != nullptr ? kOk : kCallFailed;
}

s32 asctime_s(astring* dst, size_t size, const struct tm* tm) {
  if (size == 0 || dst == nullptr) return kInvalid;
  dst[0] = '\0';
  if (tm == nullptr || size < kTimeTextSize || !time_fields_valid(*tm)) return kInvalid;
  if (asctime_r(tm, dst) == nullptr) {
    dst[0] = '\0';  // a year too large for the form may leave a cut text
    return kCallFailed;
  }
  return kOk;
}

s32 ctime_s(astring* dst, size_t size, const time_t* time) {
  if (size == 0 || dst == nullptr) return kInvalid;
  dst[0] = '\0';
  if (time == nullptr || size < kTimeTextSize) return kInvalid;
  if (*time < 0) return kInvalid;
  if (ctime_r(time, dst) == nullptr) {
    dst[0] = '\0';
    return kCallFailed;
  }
  return kOk;
}

}  // extern "C"
