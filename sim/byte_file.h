// A file of bytes that reads back what was written, as a driver's data
// buffer file. With a capacity it behaves like a sysfs binary attribute of
// that size: transfers stop at the capacity; without one it grows.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_file.h"
#include "sim/sim_mutex.h"

namespace ktr::sim {

class ByteFile : public SimFile {
 public:
  ByteFile() = default;
  explicit ByteFile(std::string_view initial, std::optional<size_t> capacity = std::nullopt);

  std::string contents() const;
  void set_contents(std::string_view bytes);

  ssize_t read_at(void* buf, size_t count, off_t offset) override;
  ssize_t write_at(const void* buf, size_t count, off_t offset) override;
  off_t size() override;
  int truncate() override;

 private:
  mutable Mutex mutex_;
  std::vector<uint8_t> bytes_;
  std::optional<size_t> capacity_;
};

}  // namespace ktr::sim
