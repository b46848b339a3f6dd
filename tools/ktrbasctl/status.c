#include "status.h"

#include <stddef.h>

static const StatusInfo statuses[] = {
    {KTR_SUCCESS, "KTR_SUCCESS", "success"},
    {KTR_FAILED, "KTR_FAILED", "general failure: a refused request, a failed system call or exhausted memory"},
    {KTR_NOT_SUPPORTED, "KTR_NOT_SUPPORTED", "not supported: unknown function or command, or a format not offered"},
    {KTR_INVALID_PARAMETER, "KTR_INVALID_PARAMETER", "invalid parameter, or a buffer too small for the structure"},
    {KTR_TIMED_OUT, "KTR_TIMED_OUT", "timed out"},
    {KTR_NOT_PRESENT, "KTR_NOT_PRESENT", "not present or cannot be opened: table, device, driver file or file"},
    {KTR_LOCK_FAILED, "KTR_LOCK_FAILED", "a lock on the device file could not be taken"},
    {KTR_DATA_ERROR, "KTR_DATA_ERROR", "hardware or firmware data error: malformed table, failed write or check"},
    {KTR_RANGE_ACCESS_FAILED, "KTR_RANGE_ACCESS_FAILED", "a CMOS or port access failed inside a range"},
    {KTR_SHORT_READ, "KTR_SHORT_READ", "a short read, or data shorter than it declares"},
    {KTR_BUFFER_TOO_SMALL, "KTR_BUFFER_TOO_SMALL", "buffer too small"},
    {KTR_SEEK_FAILED, "KTR_SEEK_FAILED", "a file position could not be set or a positioned transfer failed"},
    {KTR_WRITE_FAILED, "KTR_WRITE_FAILED", "a write to a file failed, or a request buffer could not be allocated"},
    {KTR_NOT_FOUND, "KTR_NOT_FOUND", "not found"},
    {KTR_WRONG_KIND, "KTR_WRONG_KIND", "wrong kind: invalid text encoding, or a log without its closing tag"},
    {KTR_DUPLICATE, "KTR_DUPLICATE", "duplicate, or a temporary file or move failed"},
    {KTR_CANNOT_OPEN_FOR_READ, "KTR_CANNOT_OPEN_FOR_READ", "the file cannot be opened for reading"},
    {KTR_INI_BAD_SECTION, "KTR_INI_BAD_SECTION", "malformed section header or read error in the INI file"},
    {KTR_INI_SECTION_NOT_FOUND, "KTR_INI_SECTION_NOT_FOUND", "the INI section was not found"},
    {KTR_INI_KEY_NOT_FOUND, "KTR_INI_KEY_NOT_FOUND", "the INI key was not found"},
    {KTR_INI_TYPE_MISMATCH, "KTR_INI_TYPE_MISMATCH", "the INI value does not match its type"},
    {KTR_ACCESS_DENIED, "KTR_ACCESS_DENIED", "access denied, or a file could not be removed"},
    {KTR_BAD_ARGUMENT, "KTR_BAD_ARGUMENT", "invalid argument: a null or unknown value"},
    {KTR_OUT_OF_MEMORY, "KTR_OUT_OF_MEMORY", "out of memory, or no lock on the file"},
    {KTR_BIOS_WINDOW_UNREADABLE, "KTR_BIOS_WINDOW_UNREADABLE", "the BIOS window could not be read"},
    {KTR_ABOVE_RANGE, "KTR_ABOVE_RANGE", "a number above the range of its type"},
    {KTR_BELOW_RANGE, "KTR_BELOW_RANGE", "a number below the range of its type"},
};

static const StatusInfo unknown = {0, "KTR_UNKNOWN_STATUS", "a status this tool does not know"};

const StatusInfo* status_info(s32 status) {
  for (size_t i = 0; i < sizeof statuses / sizeof statuses[0]; ++i) {
    if (statuses[i].value == status) return &statuses[i];
  }
  return &unknown;
}
