// A private setting for the event log tests: the support layer attached over
// a registration file whose instrumentation path is a temporary folder, so
// that the logs land in <folder>/log. Helpers read the logs back.
#pragma once

#include <string>
#include <vector>

#include "sim/kernel_identity.h"
#include "testkit/suptframe_registration.h"

namespace ktr::testkit {

class EventLogEnv {
 public:
  // kernel is the simulated machine's (a VMware ESX host, say).
  explicit EventLogEnv(const ktr::sim::KernelIdentity& kernel = ktr::sim::KernelIdentity::linux_kernel());
  // Aborts when the layer cannot attach.
  ~EventLogEnv();  // detaches
  EventLogEnv(const EventLogEnv&) = delete;
  EventLogEnv& operator=(const EventLogEnv&) = delete;

  ktr::sim::SimHost& machine() { return root_.machine(); }
  const std::string& install() const { return install_; }
  std::string log_dir() const { return install_ + "/log"; }
  std::string text_log() const { return log_dir() + "/ktsys32.log"; }
  std::string xml_log() const { return log_dir() + "/ktsys32.xml"; }
  // A file in a scratch folder next to the install folder.
  std::string scratch(const std::string& name) const { return scratch_ + "/" + name; }

 private:
  RegistrationRoot root_;
  std::string install_;
  std::string scratch_;
};

// The host name as the logs record it.
std::string eventlog_host_name(unsigned room = 256);

// True when xmllint accepts the file as a well-formed document; the message
// otherwise in *why.
bool eventlog_xml_well_formed(const std::string& path, std::string* why = nullptr);

// The file decoded as UTF-16LE, as UTF-8 (ASCII units only are expected;
// others become '?'); false when its byte count is odd.
bool eventlog_decode_utf16le(const std::string& bytes, std::string* text);

// The records of a decoded text log after its header: each the lines up to
// the empty line that ends it.
std::vector<std::vector<std::string>> eventlog_text_records(const std::string& text);

// The values of every element name in a document, in order.
std::vector<std::string> eventlog_xml_values(const std::string& document, const std::string& name);

// Every LogEntry element of a document, in order.
std::vector<std::string> eventlog_xml_entries(const std::string& document);

}  // namespace ktr::testkit
