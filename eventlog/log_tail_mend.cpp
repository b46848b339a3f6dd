#include "eventlog/log_tail_mend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/eventlog/xmllog.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "eventlog/text_log_tail.h"
#include "eventlog/xml_log_insertion.h"
#include "support/safe_open.h"

namespace {

const std::string_view kXmlHeader = xmlLogFileHdr;
const std::string_view kEndTag = xmlLogEndTag;

// The 256-byte text header is the longest start compared, so it sizes the buffer. A short read
// counts as no match.
bool starts_with(int fd, const void* bytes, size_t length) {
  char start[sizeof uniTXTFileHdr];
  if (length > sizeof start || ::pread(fd, start, length, 0) != static_cast<ssize_t>(length)) return false;
  return std::memcmp(start, bytes, length) == 0;
}

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The document is whole when its closing tag is at the insertion point and
// nothing but white space follows it (a line feed an editor or a copy added
// belongs to a well-formed document): the backup keeps it byte for byte.
bool is_whole_document(int fd, u64 size, u64 at) {
  char tail[256];
  if (size < at + kEndTag.size() ||
      ::pread(fd, tail, kEndTag.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(kEndTag.size()) ||
      kEndTag != std::string_view(tail, kEndTag.size())) {
    return false;
  }
  for (u64 offset = at + kEndTag.size(); offset < size;) {
    const size_t length = static_cast<size_t>(size - offset < sizeof tail ? size - offset : sizeof tail);
    if (::pread(fd, tail, length, static_cast<off_t>(offset)) != static_cast<ssize_t>(length)) return false;
    if (!std::all_of(tail, tail + length, is_white_space)) return false;
    offset += length;
  }
  return true;
}

void mend_xml_log(int fd, u64 size) {
  ktr::XmlLogInsertion where{};
  if (!ktr::find_xml_log_insertion(fd, size, &where) || where.fresh) return;
  if (is_whole_document(fd, size, where.at)) return;
  if (::pwrite(fd, kEndTag.data(), kEndTag.size(), static_cast<off_t>(where.at)) !=
      static_cast<ssize_t>(kEndTag.size())) {
    return;
  }
  if (size > where.at + kEndTag.size()) (void)::ftruncate(fd, static_cast<off_t>(where.at + kEndTag.size()));
}

void mend_text_log(int fd, u64 size) {
  ktr::TextLogTail tail{};
  if (!ktr::examine_text_log_tail(fd, size, &tail) || tail.restart) return;
  if (tail.keep < size) (void)::ftruncate(fd, static_cast<off_t>(tail.keep));
}

}  // namespace

namespace ktr {

void mend_log_tail(const char* path) {
  const SafeOpen how = {O_RDWR, 0, FileCheck::kOwnWrite, FinalLink::kRefuse};
  int fd = open_checked(path, how, nullptr);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    const u64 size = static_cast<u64>(st.st_size);
    if (size > kXmlHeader.size() && starts_with(fd, kXmlHeader.data(), kXmlHeader.size())) {
      mend_xml_log(fd, size);
    } else if (size >= sizeof uniTXTFileHdr && starts_with(fd, uniTXTFileHdr, sizeof uniTXTFileHdr)) {
      mend_text_log(fd, size);
    }
  }
  ::close(fd);
}

}  // namespace ktr
