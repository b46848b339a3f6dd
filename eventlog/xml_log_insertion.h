// Where the next entry of the XML log goes: over the document's closing tag,
// or, after an append that was cut short (its writer killed), over what that
// append left behind.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

struct XmlLogInsertion {
  u64 at;      // the new bytes start here; whatever follows them goes
  bool fresh;  // no document yet: write the header and start tag first
};

// The insertion point in the open log of size bytes (more than 37), or false
// when the file holds no document this library could have written: no
// closing tag from byte 38 on, and no cut append to take the place of.
bool find_xml_log_insertion(int fd, u64 size, XmlLogInsertion* where);

}  // namespace ktr
