// The UCS-2 texts of the logs: the text log's header, labels and single
// units, and the UCS-2 forms of the default source and user. Each text but
// the header ends in a zero unit.
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/eventlog/textlog.h>

static_assert(sizeof(uniTXTFileHdr) == 256);

extern "C" {

// Byte-order mark, then five lines ended by CR LF.
const ustring uniTXTFileHdr[KTR_TEXT_LOG_HEADER_UNITS] = {
    0xFEFF, '#', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-',
    '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '\r', '\n', '#', ' ', 'D', 'o', ' ', 'n', 'o',
    't', ' ', 'r', 'e', 'm', 'o', 'v', 'e', ' ', 't', 'h', 'i', 's', ' ', 'b', 'l', 'o', 'c', 'k', '\r', '\n',
    '#', ' ', 'T', 'h', 'i', 's', ' ', 'd', 'a', 't', 'a', ' ', 'f', 'i', 'l', 'e', ' ', 'i', 's', ' ', 'p',
    'a', 'r', 's', 'e', 'd', '\r', '\n', '#', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-',
    '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', ' ', '\r', '\n',
    '\r', '\n'
};

// "IMRA"
const ustring defaultSource_en_US[] = {
    'I', 'M', 'R', 'A', 0
};

// "Local System"
const ustring defaultUserInfo_en_US[] = {
    'L', 'o', 'c', 'a', 'l', ' ', 'S', 'y', 's', 't', 'e', 'm', 0
};

// "EventID:"
const ustring uniEventID_en_US[] = {
    'E', 'v', 'e', 'n', 't', 'I', 'D', ':', 0
};

// "Source:"
const ustring uniSource_en_US[] = {
    'S', 'o', 'u', 'r', 'c', 'e', ':', 0
};

// "Category:"
const ustring uniCategory_en_US[] = {
    'C', 'a', 't', 'e', 'g', 'o', 'r', 'y', ':', 0
};

// "Date and Time:"
const ustring uniDateTime_en_US[] = {
    'D', 'a', 't', 'e', ' ', 'a', 'n', 'd', ' ', 'T', 'i', 'm', 'e', ':', 0
};

// "Computer:"
const ustring uniComputer_en_US[] = {
    'C', 'o', 'm', 'p', 'u', 't', 'e', 'r', ':', 0
};

// "Description:"
const ustring uniDesc_en_US[] = {
    'D', 'e', 's', 'c', 'r', 'i', 'p', 't', 'i', 'o', 'n', ':', 0
};

// "Data: Bytes in Hex"
const ustring uniData_en_US[] = {
    'D', 'a', 't', 'a', ':', ' ', 'B', 'y', 't', 'e', 's', ' ', 'i', 'n', ' ', 'H', 'e', 'x', 0
};

// "Type: None"
const ustring uniTypeSuccess_en_US[] = {
    'T', 'y', 'p', 'e', ':', ' ', 'N', 'o', 'n', 'e', 0
};

// "Type: Error"
const ustring uniTypeError_en_US[] = {
    'T', 'y', 'p', 'e', ':', ' ', 'E', 'r', 'r', 'o', 'r', 0
};

// "Type: Warning"
const ustring uniTypeWarning_en_US[] = {
    'T', 'y', 'p', 'e', ':', ' ', 'W', 'a', 'r', 'n', 'i', 'n', 'g', 0
};

// "Type: Information"
const ustring uniTypeInformation_en_US[] = {
    'T', 'y', 'p', 'e', ':', ' ', 'I', 'n', 'f', 'o', 'r', 'm', 'a', 't', 'i', 'o', 'n', 0
};

// "Type: Audit Success"
const ustring uniTypeAuditSucc_en_US[] = {
    'T', 'y', 'p', 'e', ':', ' ', 'A', 'u', 'd', 'i', 't', ' ', 'S', 'u', 'c', 'c', 'e', 's', 's', 0
};

// "Type: Audit Failure"
const ustring uniTypeAuditFail_en_US[] = {
    'T', 'y', 'p', 'e', ':', ' ', 'A', 'u', 'd', 'i', 't', ' ', 'F', 'a', 'i', 'l', 'u', 'r', 'e', 0
};

// "\r"
const ustring uniCR[] = {
    '\r', 0
};

// "\n"
const ustring uniLF[] = {
    '\n', 0
};

// "\t"
const ustring uniTab[] = {
    '\t', 0
};

// " "
const ustring uniWhiteSpace[] = {
    ' ', 0
};

// "Log was cleared"
const ustring uniLogCleared_en_US[] = {
    'L', 'o', 'g', ' ', 'w', 'a', 's', ' ', 'c', 'l', 'e', 'a', 'r', 'e', 'd', 0
};

// "Log backup created"
const ustring uniLogBackupCreated_en_US[] = {
    'L', 'o', 'g', ' ', 'b', 'a', 'c', 'k', 'u', 'p', ' ', 'c', 'r', 'e', 'a', 't', 'e', 'd', 0
};

}  // extern "C"
