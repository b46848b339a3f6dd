// The UTF-8 texts of the logs: default source and user, the XML document's
// frame, the record texts and the help links of the clear and backup entries.
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/eventlog/xmllog.h>

extern "C" {

const astring UTF8defaultSource_en_US[] = "IMRA";
const astring UTF8defaultUserInfo_en_US[] = "Local System";
const astring utf8WhiteSpace[] = " ";

const astring xmlLogFileHdr[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const astring xmlLogBeginTag[] = "<EventLog>";
const astring xmlLogEndTag[] = "</EventLog>";

const astring utf8LogCleared_en_US[] = "Log was cleared";
const astring utf8LogCleared_enh_en_US[] =
    "Severity: Informational, Category: Audit, MessageID: LOG326, Message: The Alert Log was cleared.";
const astring utf8LogBackupCreated_en_US[] = "Log backup created";
const astring utf8LogBackupCreated_enh_en_US[] =
    "Severity: Informational, Category: Audit, MessageID: LOG327, Message: An Alert Log backup was created.";

const astring logClearHintURL[] =
    "help/qim/en/msgguide/wwhelp/wwhimpl/common/html/wwhelp.htm?context=Messages_Guide&topic=0000";
const astring logBackupHintURL[] =
    "help/qim/en/msgguide/wwhelp/wwhimpl/common/html/wwhelp.htm?context=Messages_Guide&topic=0001";

}  // extern "C"

static_assert(sizeof(xmlLogFileHdr) - 1 == 38);
static_assert(sizeof(xmlLogBeginTag) - 1 == 10);
static_assert(sizeof(xmlLogEndTag) - 1 == 11);
