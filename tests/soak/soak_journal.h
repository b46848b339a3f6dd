// A worker thread's journal: one line before each journaled call ("B") and
// one after it returned ("A" done, "E" with its status otherwise), plus "F"
// lines for failed checks. Each line is one write to a file of its own, so a
// kill leaves at most the line being written incomplete.
#pragma once

#include <cstdint>
#include <string>

namespace soak {

class Journal {
 public:
  Journal() = default;
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  bool open(const std::string& path);
  // target names what the call changes (a log, the INI file); key is the
  // INI key or "-".
  void begin(const char* target, const std::string& id, const std::string& key);
  void ack(const char* target, const std::string& id, const std::string& key);
  void error(const char* target, const std::string& id, const std::string& key, int status);
  void failure(const std::string& text);

 private:
  void line(char type, const char* target, const std::string& id, const std::string& key, long long value);
  int fd_ = -1;
};

// The journal file of one thread of one process.
std::string journal_file_name(int slot, uint32_t generation, int thread);

}  // namespace soak
