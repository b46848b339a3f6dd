#include "sim/base_driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "sim/sim_file.h"
#include "sim/sim_host.h"
#include "sim/text_file.h"
#include "sim/sim_mutex.h"

namespace ktr::sim {

// Shared between the driver object and the files it installed, which the
// file table may keep after the driver object is gone.
struct BaseDriver::State {
  mutable Mutex mutex;
  std::vector<uint8_t> buffer;
  SmiHandler smiHandler;
  NodeHandler nodeHandler;
  int smiRequests = 0;
  // Gains an entry for each ioctl with the right request code and a non-null argument, whether or
  // not the request then succeeds.
  std::vector<uint32_t> nodeFunctions;
};

namespace {

// "smi_data": the SMI buffer, transferred within its current size.
class SmiDataFile final : public SimFile {
 public:
  explicit SmiDataFile(std::shared_ptr<BaseDriver::State> state) : state_(std::move(state)) {}

  ssize_t read_at(void* buf, size_t count, off_t offset) override {
    std::lock_guard lock(state_->mutex);
    return read_from(state_->buffer.data(), state_->buffer.size(), buf, count, offset);
  }
  // A write that starts inside the buffer is cut at its end and never grows it: with 64 bytes, 10
  // bytes at offset 60 store 4 and return 4. A start at or past the end gives -ENOSPC, so an empty
  // buffer takes no data.
  ssize_t write_at(const void* buf, size_t count, off_t offset) override {
    std::lock_guard lock(state_->mutex);
    size_t size = state_->buffer.size();
    if (offset < 0 || static_cast<size_t>(offset) >= size) return count == 0 ? 0 : -ENOSPC;
    size_t n = std::min(count, size - static_cast<size_t>(offset));
    std::memcpy(state_->buffer.data() + offset, buf, n);
    return static_cast<ssize_t>(n);
  }
  off_t size() override {
    std::lock_guard lock(state_->mutex);
    return static_cast<off_t>(state_->buffer.size());
  }

 private:
  std::shared_ptr<BaseDriver::State> state_;
};

// "/dev/RyvUMBASDev": requests through ioctl 0x5501.
class DeviceNodeFile final : public SimFile {
 public:
  DeviceNodeFile(std::shared_ptr<BaseDriver::State> state, const BaseDriver::Options& options)
      : state_(std::move(state)), options_(options) {}

  mode_t mode() override { return S_IFCHR | 0600; }
  int ioctl(unsigned long request, void* arg) override {
    if (request != BaseDriver::kNodeRequest) return -ENOTTY;
    if (arg == nullptr) return -EFAULT;
    auto* bytes = static_cast<uint8_t*>(arg);
    uint32_t function;
    // Copied rather than cast, since the caller's bytes need not be aligned for a u32.
    std::memcpy(&function, bytes + BaseDriver::kNodeFunction, sizeof function);
    NodeHandler handler;
    {
      // The lock must end with this block: make_buffer locks the same non-recursive mutex, and a
      // handler may call the driver's accessors, which do too.
      std::lock_guard lock(state_->mutex);
      state_->nodeFunctions.push_back(function);
      handler = state_->nodeHandler;
    }
    bool done = false;
    if (function == BaseDriver::kMakeBufferFunction) {
      done = make_buffer(bytes);
    } else if (handler) {
      done = handler(function, bytes);
    }
    if (!done) return -EINVAL;
    int32_t ok = 0;
    std::memcpy(bytes + BaseDriver::kNodeStatus, &ok, sizeof ok);
    return 0;
  }

 private:
  using NodeHandler = BaseDriver::NodeHandler;

  // A size over the maximum is refused before the buffer changes; any other, 0 included, replaces
  // the old contents with that many zeros.
  bool make_buffer(uint8_t* request) {
    uint32_t size;
    std::memcpy(&size, request + BaseDriver::kMakeBufferWantedSize, sizeof size);
    if (size > options_.max_buffer_size) return false;
    {
      std::lock_guard lock(state_->mutex);
      state_->buffer.assign(size, 0);
    }
    std::memcpy(request + BaseDriver::kMakeBufferAddress, &options_.physical_address,
                sizeof options_.physical_address);
    return true;
  }

  std::shared_ptr<BaseDriver::State> state_;
  BaseDriver::Options options_;
};

}  // namespace

BaseDriver::BaseDriver(SimHost& machine, Options options)
    : options_(options), state_(std::make_shared<State>()) {
  std::shared_ptr<State> state = state_;
  if (options.sysfs) {
    machine.files().add(kSmiData, std::make_shared<SmiDataFile>(state));
    uint32_t maxSize = options.max_buffer_size;
    machine.files().add_attribute(
        kBufferSize,
        [state] {
          std::lock_guard lock(state->mutex);
          return std::to_string(state->buffer.size()) + "\n";
        },
        [state, maxSize](std::string_view bytes) -> ssize_t {
          unsigned size = 0;
          // sscanf needs a terminating NUL, which a string_view does not promise.
          std::string text(bytes);
          // NOLINTNEXTLINE(cert-err34-c): a size line the library wrote
          if (std::sscanf(text.c_str(), "%u", &size) != 1) return -EINVAL;
          // A size the driver cannot provide leaves the buffer as it was.
          if (size <= maxSize) {
            std::lock_guard lock(state->mutex);
            state->buffer.assign(size, 0);
          }
          // The whole line counts as taken even when the size was over the maximum, so a writer
          // sees the refusal only by reading the size back.
          return static_cast<ssize_t>(bytes.size());
        });
    char address[16];
    // NOLINTNEXTLINE(cert-err33-c): 16 bytes hold any u32 line
    std::snprintf(address, sizeof address, "%x\n", options.physical_address);
    machine.files().add_text(kBufferAddress, address);
    machine.files().add_write_action(kSmiRequest, [state](std::string_view bytes) {
      // Only the first byte decides: "1\n" raises an SMI just as "1" does, and other input is
      // ignored without being counted.
      if (bytes.empty() || bytes[0] != '1') return;
      std::unique_lock lock(state->mutex);
      ++state->smiRequests;
      SmiHandler handler = state->smiHandler;
      // The handler gets a copy because the lock is dropped while it runs; the SMI is already
      // counted, even if no handler is set.
      std::vector<uint8_t> buffer = state->buffer;
      lock.unlock();
      if (!handler) return;
      handler(buffer);
      lock.lock();
      // The size State holds now wins over the copy's: a copy grown to 100 bytes goes back as 64
      // if State has 64. Bytes written to State while the handler ran are replaced.
      buffer.resize(state->buffer.size());
      state->buffer = std::move(buffer);
    });
  }
  if (options.device_node) machine.files().add(kDeviceNode, std::make_shared<DeviceNodeFile>(state, options));
}

void BaseDriver::on_smi_request(SmiHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->smiHandler = std::move(handler);
}

void BaseDriver::on_node_request(NodeHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->nodeHandler = std::move(handler);
}

std::vector<uint8_t> BaseDriver::buffer() const {
  std::lock_guard lock(state_->mutex);
  return state_->buffer;
}

// Takes the vector at whatever length it has, without applying the maximum size; later file
// transfers are bounded by that length.
void BaseDriver::set_buffer(std::vector<uint8_t> bytes) {
  std::lock_guard lock(state_->mutex);
  state_->buffer = std::move(bytes);
}

int BaseDriver::smi_requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->smiRequests;
}

std::vector<uint32_t> BaseDriver::node_functions() const {
  std::lock_guard lock(state_->mutex);
  return state_->nodeFunctions;
}

void BaseDriver::forget_node_functions() {
  std::lock_guard lock(state_->mutex);
  state_->nodeFunctions.clear();
}

}  // namespace ktr::sim
