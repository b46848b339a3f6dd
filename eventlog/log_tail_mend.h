// Mending the end of a log before it becomes the backup.
#pragma once

namespace ktr {

// An append cut short by a kill leaves the end of the log half written; the
// next append to the log mends it, but a rotation moves the log away first,
// and the backup would keep the broken end for good. This gives an XML log
// its closing tag back over what the cut append left, and cuts a text log
// back to its last whole record. Files that start with neither log's header
// are left alone. The caller holds the log's lock.
void mend_log_tail(const char* path);

}  // namespace ktr
