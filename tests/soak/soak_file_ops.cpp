// Appends to both logs and rewrites of the shared INI file, each journaled
// before the call and acknowledged after it returned.
#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/eventlog/xmllog.h>
#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>

#include <cstring>

#include "soak/soak_names.h"
#include "soak/soak_worker.h"

namespace soak {

namespace {

// The logs never reach this size in a run, so nothing is ever rotated away.
constexpr u32 kNoRotation = 0xFFFFFFF0u;

std::string record_text(const std::string& id) { return "soak " + id; }

struct LogChoice {
  const char* target;
  const std::string* path;
  u32 limit;
};

LogChoice choose_log(ThreadContext& c, bool xml) {
  const Layout& l = c.layout();
  const u32 rotating = c.settings().rotating_limit;
  // Only a share of the appends goes to the logs that keep everything, so
  // that a long run does not fill the disk.
  if (c.random()() % c.settings().full_share == 0) return {xml ? "xmlfull" : "textfull", xml ? &l.xml_full : &l.text_full, kNoRotation};
  return {xml ? "xmlrotating" : "textrotating", xml ? &l.xml_rotating : &l.text_rotating, rotating};
}

void report(ThreadContext& c, const LogChoice& log, const std::string& id, s32 status) {
  if (status == KTR_SUCCESS) {
    c.journal().ack(log.target, id, "-");
  } else {
    c.journal().error(log.target, id, "-", status);
    c.fail(std::string(log.target) + " append returned " + std::to_string(status));
  }
}

}  // namespace

void op_xml_log(ThreadContext& c) {
  const LogChoice log = choose_log(c, true);
  const std::string id = c.next_id();
  const std::string text = record_text(id);
  const u8 data[4] = {0x50, static_cast<u8>(c.slot()), static_cast<u8>(c.thread()), 0xFF};
  const bool withData = c.random()() % 2 == 0;
  c.journal().begin(log.target, id, "-");
  s32 status = AppendToXMLLog(log.path->c_str(), 4, 2, 7000, "soak-user", "soak", text.c_str(), "help/soak&topic=1",
                              withData ? data : nullptr, withData ? sizeof data : 0, log.limit);
  report(c, log, id, status);
}

void op_text_log(ThreadContext& c) {
  const LogChoice log = choose_log(c, false);
  const std::string id = c.next_id();
  const std::string text = record_text(id);
  c.journal().begin(log.target, id, "-");
  s32 status = AppendToUNITXTLog(log.path->c_str(), 4, 2, 7000, "soak", text.c_str(), nullptr, 0, log.limit);
  report(c, log, id, status);
}

void op_ini(ThreadContext& c) {
  const char* path = c.layout().ini.c_str();
  // Mostly the thread's own key, which only it writes and so must read back
  // as written; now and then the key every thread writes.
  const bool shared = c.random()() % 4 == 0;
  const std::string key = shared ? kSharedKey : own_key(c.slot(), c.thread());
  const char* section = shared ? kSharedSection : kOwnSection;
  const std::string id = c.next_id();
  c.journal().begin("ini", id, key);
  s32 status = WriteINIFileValue_astring(section, key.c_str(), id.c_str(), static_cast<u32>(id.size() + 1), path, TRUE);
  if (status != KTR_SUCCESS) {
    c.journal().error("ini", id, key, status);
    return c.fail("INI write returned " + std::to_string(status));
  }
  c.journal().ack("ini", id, key);
  if (shared) return;
  char value[64] = {};
  u32 size = sizeof value;
  status = ReadINIFileValue_astring(section, key.c_str(), value, &size, nullptr, 0, path, TRUE);
  if (status != KTR_SUCCESS) return c.fail("INI read returned " + std::to_string(status));
  if (id != value) c.fail("INI key " + key + " reads " + value + " after writing " + id);
}

}  // namespace soak
