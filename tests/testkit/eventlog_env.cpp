/*
 * Prepares the files the support layer reads, attaches it, and turns the logs it writes back into
 * strings that tests can compare. The text log is decoded from UTF-16LE first and then split into
 * records. The XML log is searched as plain text, with xmllint as the separate check of its
 * syntax.
 */
#include "testkit/eventlog_env.h"

#include <ktrbas/support/attach.h>
#include <ktrbas/support/network.h>

#include <cstdio>
#include <cstdlib>

namespace ktr::testkit {

EventLogEnv::EventLogEnv(const ktr::sim::KernelIdentity& kernel) {
  root_.machine().kernel() = kernel;
  install_ = root_.make_directory("instrumentation");
  scratch_ = root_.make_directory("scratch");
  std::string vardata = root_.make_directory("vardata");
  root_.make_directory("vardata/.ipc");  // the installer makes it
  root_.write_system_file("/etc/zureg.ini", "path=/etc/suite/zureg.cfg\n");
  root_.write_system_file("/etc/suite/zureg.cfg",
                          "rovazaz.vardatapath=" + vardata + "\nInstrumentation.installpath=" + install_ + "\n");
  // The attach finds its folders through the two files written above, so it has to come after
  // them.
  if (KTSUPTAttach() != TRUE) std::abort();
}

EventLogEnv::~EventLogEnv() { KTSUPTDetach(); }

std::string eventlog_host_name(unsigned room) {
  std::vector<char> name(room, '\0');
  u32 size = room;
  if (GetIPHostName(name.data(), &size) != KTR_SUCCESS) return "?";
  // Ends the text inside the buffer even if the name filled it; room must be at least 1.
  name[room - 1] = '\0';
  return name.data();
}

bool eventlog_xml_well_formed(const std::string& path, std::string* why) {
  std::string command = "xmllint --noout '" + path + "' 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return false;
  std::string out;
  char chunk[512];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
  int rc = ::pclose(p);
  if (why != nullptr) *why = out;
  // Any output counts as a failure, even with exit code 0; stderr was folded into it.
  return rc == 0 && out.empty();
}

bool eventlog_decode_utf16le(const std::string& bytes, std::string* text) {
  if (bytes.size() % 2 != 0) return false;
  text->clear();
  for (size_t i = 0; i < bytes.size(); i += 2) {
    // Low byte first: 0x41 0x00 gives 'A', while the byte order mark 0xFF 0xFE gives 0xFEFF and so
    // '?'.
    unsigned unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
    text->push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  return true;
}

std::vector<std::vector<std::string>> eventlog_text_records(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  // The header's five lines end at its empty line.
  size_t at = text.find("\r\n\r\n");
  if (at == std::string::npos) return records;
  at += 4;
  std::vector<std::string> record;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      // The marker makes a cut-off last line visible in a comparison; the record is still stored
      // after the loop.
      record.push_back(text.substr(at) + "<unterminated>");
      break;
    }
    std::string line = text.substr(at, end - at);
    at = end + 2;
    // An empty line closes the record, so a second one in a row adds an empty record.
    if (line.empty()) {
      records.push_back(record);
      record.clear();
    } else {
      record.push_back(line);
    }
  }
  if (!record.empty()) records.push_back(record);
  return records;
}

std::vector<std::string> eventlog_xml_values(const std::string& document, const std::string& name) {
  std::vector<std::string> values;
  // Only a bare tag matches, not one with attributes, and the text between is returned with its
  // entities unchanged.
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  size_t at = 0;
  while ((at = document.find(open, at)) != std::string::npos) {
    size_t start = at + open.size();
    size_t end = document.find(close, start);
    if (end == std::string::npos) break;
    values.push_back(document.substr(start, end - start));
    at = end + close.size();
  }
  return values;
}

std::vector<std::string> eventlog_xml_entries(const std::string& document) {
  std::vector<std::string> entries;
  for (const auto& inner : eventlog_xml_values(document, "LogEntry"))
    entries.push_back("<LogEntry>" + inner + "</LogEntry>");
  return entries;
}

}  // namespace ktr::testkit
