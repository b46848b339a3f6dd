/*
 * Lays out a text log record as lines in one UnitBuffer, so that the append can write it with a
 * single call. The type's label is looked up beforehand and passed in with the record; the builder
 * then strings the pieces together in a fixed order and closes with an empty line.
 */
#include "eventlog/text_log_record.h"

#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/eventlog/textlog.h>

#include <string_view>

#include "eventlog/text_log_pieces.h"

namespace ktr {

const ustring* text_log_type_label(u16 type) {
  switch (type) {
    case KTR_LOG_TYPE_NONE: return uniTypeSuccess_en_US;
    case KTR_LOG_TYPE_ERROR: return uniTypeError_en_US;
    case KTR_LOG_TYPE_WARNING: return uniTypeWarning_en_US;
    case KTR_LOG_TYPE_INFORMATION: return uniTypeInformation_en_US;
    case KTR_LOG_TYPE_AUDIT_SUCCESS: return uniTypeAuditSucc_en_US;
    case KTR_LOG_TYPE_AUDIT_FAILURE: return uniTypeAuditFail_en_US;
    // Null lets append_text_log refuse the type before it touches the log.
    default: return nullptr;
  }
}

// Once a step fails, ok stays false and the later steps are skipped; out then holds part of a
// record, which must not be written.
s32 build_text_log_record(const TextLogRecord& r, const time_t* now, UnitBuffer& out) {
  // label, blank, value, CR LF
  auto labelled = [&out](const ustring* label) { return out.append(label) && out.append_repeated(kUnitBlank, 1); };
  bool ok = labelled(uniEventID_en_US) && add_decimal(out, r.eventID) == KTR_SUCCESS &&
            add_crlf(out, 1) == KTR_SUCCESS;
  ok = ok && labelled(uniSource_en_US) && out.append(r.source) && add_crlf(out, 1) == KTR_SUCCESS;
  ok = ok && labelled(uniCategory_en_US) && out.append_ascii(r.category) && add_crlf(out, 1) == KTR_SUCCESS;
  ok = ok && out.append(r.typeLabel) && add_crlf(out, 1) == KTR_SUCCESS;
  ok = ok && labelled(uniDateTime_en_US) && add_date_time(out, now) == KTR_SUCCESS &&
       add_crlf(out, 1) == KTR_SUCCESS;
  ok = ok && labelled(uniComputer_en_US) && add_host_name(out) == KTR_SUCCESS && add_crlf(out, 1) == KTR_SUCCESS;
  ok = ok && out.append(uniDesc_en_US) && add_crlf(out, 1) == KTR_SUCCESS;
  ok = ok && out.append(r.description) && add_crlf(out, 1) == KTR_SUCCESS;
  ok = ok && out.append(uniData_en_US) && add_crlf(out, 1) == KTR_SUCCESS;
  ok = ok && add_data_dump(out, r.data, r.dataSize) == KTR_SUCCESS;
  // The data label and the dump lines each end in CR LF, so with or without data this makes the CR
  // LF CR LF that examine_text_log_tail looks for.
  ok = ok && add_crlf(out, 1) == KTR_SUCCESS;
  return ok ? KTR_SUCCESS : KTR_FAILED;
}

}  // namespace ktr
