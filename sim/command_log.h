// Shell commands the simulated machine was asked to run (a shutdown ...):
// recorded, never run, answered with a configured status.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "sim/sim_mutex.h"

namespace ktr::sim {

class CommandLog {
 public:
  // What system(3) returns for every command without a status of its own; 0 unless set.
  void set_status(int status);
  void set_status_for(const std::string& command, int status);

  // Records the command and returns its status. A null command asks whether a
  // shell is there, which it is.
  int run(const char* command);

  std::vector<std::string> commands() const;
  void clear();

 private:
  mutable Mutex mutex_;
  std::vector<std::string> commands_;
  std::map<std::string, int> statuses_;
  int status_ = 0;
};

}  // namespace ktr::sim
