/*
 * Builds each entry as one string and hands it straight to the file descriptor, so a finished
 * entry never waits in a process buffer. begin, ack and error share one layout: type, target, id,
 * number, key. The number is a time for B and A, and the status for E.
 */
#include "soak/soak_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include "soak/soak_board.h"

namespace soak {

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

bool Journal::open(const std::string& path) {
  // Appending keeps the lines of a journal that already exists.
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

void Journal::begin(const char* target, const std::string& id, const std::string& key) {
  line('B', target, id, key, static_cast<long long>(now_ns()));
}

void Journal::ack(const char* target, const std::string& id, const std::string& key) {
  line('A', target, id, key, static_cast<long long>(now_ns()));
}

void Journal::error(const char* target, const std::string& id, const std::string& key, int status) {
  line('E', target, id, key, status);
}

void Journal::failure(const std::string& text) {
  std::string out = "F " + text + "\n";
  if (::write(fd_, out.data(), out.size()) < 0) return;
}

void Journal::line(char type, const char* target, const std::string& id, const std::string& key, long long value) {
  std::string out;
  out += type;
  out += ' ';
  out += target;
  out += ' ';
  out += id;
  out += ' ';
  out += std::to_string(value);
  out += ' ';
  // The ledger reads five whitespace-separated fields, so an empty key would make the line
  // unreadable.
  out += key.empty() ? "-" : key;
  out += '\n';
  if (::write(fd_, out.data(), out.size()) < 0) return;
}

std::string journal_file_name(int slot, uint32_t generation, int thread) {
  return "s" + std::to_string(slot) + "-g" + std::to_string(generation) + "-t" + std::to_string(thread);
}

}  // namespace soak
