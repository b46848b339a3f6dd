// A read-only file with a fixed text, as a kernel file that only reports
// something (an EFI system table, /proc/bus/pci/devices ...). Opening it for
// writing is refused with EACCES, as for a sysfs attribute without a store.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "sim/sim_file.h"
#include "sim/sim_mutex.h"

namespace ktr::sim {

class TextFile : public SimFile {
 public:
  explicit TextFile(std::string_view text) : text_(text) {}

  void set_text(std::string_view text);
  std::string text() const;

  int check_open(int access_mode) override;
  ssize_t read_at(void* buf, size_t count, off_t offset) override;
  off_t size() override;
  mode_t mode() override { return S_IFREG | 0444; }

 private:
  mutable Mutex mutex_;
  std::string text_;
};

// Copies what lies at offset of a content of length bytes: the count copied,
// 0 at or past the end.
ssize_t read_from(const void* content, size_t length, void* buf, size_t count, off_t offset);

}  // namespace ktr::sim
