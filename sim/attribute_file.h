// A driver's attribute file, as sysfs offers them: reading shows a text the
// driver makes at that moment, and each write hands the bytes to the driver,
// which acts on them (sets a size, raises an interrupt, starts an update).
// Without a show the file cannot be opened for reading, without a store not
// for writing (EACCES), as in sysfs.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_file.h"
#include "sim/sim_mutex.h"

namespace ktr::sim {

class AttributeFile : public SimFile {
 public:
  using Show = std::function<std::string()>;
  // The bytes of one write; returns how many it accepted, or a negated errno.
  using Store = std::function<ssize_t(std::string_view bytes)>;

  AttributeFile(Show show, Store store) : show_(std::move(show)), store_(std::move(store)) {}

  // Every write the driver accepted, in order.
  std::vector<std::string> writes() const;

  int check_open(int access_mode) override;
  ssize_t read_at(void* buf, size_t count, off_t offset) override;
  ssize_t write_at(const void* buf, size_t count, off_t offset) override;
  off_t size() override { return 4096; }  // what sysfs reports for every attribute
  mode_t mode() override;

 private:
  Show show_;
  Store store_;
  mutable Mutex mutex_;
  std::vector<std::string> writes_;
};

}  // namespace ktr::sim
