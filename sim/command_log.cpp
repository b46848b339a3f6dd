/*
 * Records commands under a mutex and answers each with its own status if one was set, otherwise
 * with the default.
 */
#include "sim/command_log.h"

namespace ktr::sim {

void CommandLog::set_status(int status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

void CommandLog::set_status_for(const std::string& command, int status) {
  std::lock_guard lock(mutex_);
  statuses_[command] = status;
}

int CommandLog::run(const char* command) {
  if (command == nullptr) return 1;
  std::lock_guard lock(mutex_);
  commands_.emplace_back(command);
  // The whole string must match exactly. Statuses live apart from the log, so clear() keeps them.
  auto found = statuses_.find(command);
  return found == statuses_.end() ? status_ : found->second;
}

std::vector<std::string> CommandLog::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

void CommandLog::clear() {
  std::lock_guard lock(mutex_);
  commands_.clear();
}

}  // namespace ktr::sim
