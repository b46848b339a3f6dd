/*
 * Turns SMI buffers and device node requests into handler calls and keeps a history of them. The
 * constructor installs two callbacks in the driver: the sysfs one runs the driver's buffer in
 * place, while the node one builds an SMI buffer from the request, runs that and copies the
 * command and data back. Both meet in run(), which checks the header, decodes the command, calls
 * the handler registered for it and writes the registers back. Handlers, history and faults sit in
 * one State, whose mutex guards them.
 */
#include "sim/calling_interface_firmware.h"

#include <cstdio>
#include <cstring>

#include "sim/calling_interface_le_bytes.h"
#include "sim/sim_mutex.h"

namespace ktr::sim {

namespace {

using le::load16;
using le::load32;
using le::store16;
using le::store32;

constexpr size_t kPort = 12;
constexpr size_t kCode = 14;
constexpr size_t kCommandSize = 36;
// Node requests.
constexpr size_t kNodeLength = 16;
constexpr size_t kNodePort = 20;
constexpr size_t kNodeCode = 22;
constexpr size_t kNodeMark = 24;
constexpr size_t kNodeCommandLength = 28;
constexpr size_t kNodeCommand = 32;
// The command fills bytes 32 to 67 and the data starts at 69, so byte 68 lies between them, as
// byte 52 does in the SMI buffer.
constexpr size_t kNodeData = 69;
constexpr uint32_t kPlainFunction = 47;
constexpr uint32_t kBufferFunction = 57;

}  // namespace

// Held by the firmware object and by both driver callbacks, so it lasts until the last of them
// lets go.
struct CallingInterfaceFirmware::State {
  mutable Mutex mutex;
  std::map<uint32_t, Handler> handlers;
  BaseDriver::NodeHandler other;
  std::vector<Smi> smis;
  std::vector<std::string> faults;
  uint32_t address = 0;

  // Takes the mutex itself, so it is called where the mutex is not held.
  void fault(const std::string& what) {
    std::lock_guard lock(mutex);
    faults.push_back(what);
  }

  // Runs the command in an SMI buffer of the library's layout.
  bool run(Via via, std::vector<uint8_t>& buffer) {
    // The size test comes first because the loads after it reach as far as byte 52.
    bool ok = buffer.size() >= kHeaderSize && load32(buffer.data(), 0) == kSignature &&
              load32(buffer.data(), 4) == 0 && load32(buffer.data(), 8) == kMark && buffer[15] == 0 &&
              buffer[52] == 0;
    if (!ok) {
      fault("malformed SMI buffer");
      return false;
    }
    Call call;
    call.via = via;
    call.port = load16(buffer.data(), kPort);
    call.code = buffer[kCode];
    const uint8_t* command = buffer.data() + kCommandOffset;
    call.cls = load16(command, 0);
    call.select = load16(command, 2);
    for (int i = 0; i < 4; ++i) {
      call.arg[i] = load32(command, 4 + 4 * i);
      call.res[i] = load32(command, 20 + 4 * i);
    }
    std::vector<std::string> accessFaults;
    call.buffer_ = &buffer;
    call.base_ = address;
    call.faults_ = &accessFaults;
    // The handler is copied out and called without the mutex, so it can itself call handle(),
    // smis() or faults().
    Handler handler;
    {
      std::lock_guard lock(mutex);
      // Class and select form one key: 0x11 and 2 give 0x00110002.
      auto found = handlers.find((uint32_t{call.cls} << 16) | call.select);
      if (found != handlers.end()) handler = found->second;
    }
    if (handler) {
      handler(call);
    } else {
      // The other three results keep the values the sender put in the command.
      call.res[0] = kUnknownCommand;
    }
    // The whole command is stored again, so a handler's changes to cls, select and arg go back
    // too, and anything it put in bytes 16 to 51 with write() is replaced. Changes to port and
    // code are dropped.
    uint8_t* out = buffer.data() + kCommandOffset;
    store16(out, 0, call.cls);
    store16(out, 2, call.select);
    for (int i = 0; i < 4; ++i) {
      store32(out, 4 + 4 * i, call.arg[i]);
      store32(out, 20 + 4 * i, call.res[i]);
    }
    for (auto& what : accessFaults) fault(what);
    return true;
  }

  void record(Smi smi) {
    std::lock_guard lock(mutex);
    smis.push_back(std::move(smi));
  }

  bool node_request(BaseDriver& driver, uint32_t function, uint8_t* request) {
    if (function != kPlainFunction && function != kBufferFunction) {
      BaseDriver::NodeHandler handler;
      {
        std::lock_guard lock(mutex);
        handler = other;
      }
      return handler && handler(function, request);
    }
    uint32_t length = load32(request, kNodeLength);
    size_t total = 20 + size_t{length};
    if (total < kNodeData) {
      // Too short to hold the fixed fields, so it leaves a fault but no Smi entry.
      fault("node request shorter than 69 bytes");
      return false;
    }
    std::vector<uint8_t> sent(request, request + total);
    // A length of 65 gives a total of 85 and 16 data bytes; 49 is the smallest length that gets
    // here and leaves none, which is what function 47 requires.
    size_t data = total - kNodeData;
    if (load32(request, kNodeMark) != kMark || load32(request, kNodeCommandLength) != kCommandSize ||
        (function == kPlainFunction && data != 0)) {
      fault("malformed node request");
      record(Smi{Via::node, function, sent, {}, false});
      return false;
    }
    std::vector<uint8_t> buffer(kHeaderSize + data, 0);
    // The driver's SMI buffer must have been made big enough first.
    if (function == kBufferFunction && driver.buffer().size() < buffer.size()) {
      fault("node SMI buffer too small for the argument data");
      record(Smi{Via::node, function, sent, {}, false});
      return false;
    }
    store32(buffer.data(), 0, kSignature);
    store32(buffer.data(), 8, kMark);
    store16(buffer.data(), kPort, load16(request, kNodePort));
    buffer[kCode] = request[kNodeCode];
    std::memcpy(buffer.data() + kCommandOffset, request + kNodeCommand, kCommandSize);
    std::memcpy(buffer.data() + kHeaderSize, request + kNodeData, data);
    // The result is not needed: the zero fill and the fields stored above meet each header test in
    // run().
    run(Via::node, buffer);
    std::memcpy(request + kNodeCommand, buffer.data() + kCommandOffset, kCommandSize);
    std::memcpy(request + kNodeData, buffer.data() + kHeaderSize, data);
    record(Smi{Via::node, function, std::move(sent), buffer, true});
    return true;
  }
};

bool CallingInterfaceFirmware::Call::read(uint32_t address, void* out, size_t length) const {
  // An address below the base wraps here, but the first test below catches it. With a 69-byte
  // buffer, 16 bytes at base + 53 end exactly at 69 and pass, while 17 are refused.
  uint64_t offset = uint64_t{address} - base_;
  if (address < base_ || offset + length > buffer_->size()) {
    char what[96];
    // NOLINTNEXTLINE(cert-err33-c): a cut message still names the fault
    std::snprintf(what, sizeof what, "read of %zu bytes at 0x%x outside the SMI buffer", length, address);
    faults_->push_back(what);
    return false;
  }
  std::memcpy(out, buffer_->data() + offset, length);
  return true;
}

bool CallingInterfaceFirmware::Call::write(uint32_t address, const void* bytes, size_t length) {
  uint64_t offset = uint64_t{address} - base_;
  if (address < base_ || offset + length > buffer_->size()) {
    char what[96];
    // NOLINTNEXTLINE(cert-err33-c): a cut message still names the fault
    std::snprintf(what, sizeof what, "write of %zu bytes at 0x%x outside the SMI buffer", length, address);
    faults_->push_back(what);
    return false;
  }
  std::memcpy(buffer_->data() + offset, bytes, length);
  return true;
}

CallingInterfaceFirmware::CallingInterfaceFirmware(BaseDriver& driver) : state_(std::make_shared<State>()) {
  state_->address = driver.physical_address();
  std::shared_ptr<State> state = state_;
  driver.on_smi_request([state](std::vector<uint8_t>& buffer) {
    // Copied first, because run() writes the results into the same buffer.
    std::vector<uint8_t> sent = buffer;
    bool ok = state->run(Via::sysfs, buffer);
    state->record(Smi{Via::sysfs, 0, std::move(sent), buffer, ok});
  });
  // A plain pointer that owns nothing: the driver must be alive whenever a node request arrives.
  BaseDriver* owner = &driver;
  driver.on_node_request(
      [state, owner](uint32_t function, uint8_t* request) { return state->node_request(*owner, function, request); });
}

void CallingInterfaceFirmware::handle(uint16_t cls, uint16_t select, Handler handler) {
  std::lock_guard lock(state_->mutex);
  // A second handler for the same pair replaces the first.
  state_->handlers[(uint32_t{cls} << 16) | select] = std::move(handler);
}

void CallingInterfaceFirmware::on_other_node_request(BaseDriver::NodeHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->other = std::move(handler);
}

std::vector<CallingInterfaceFirmware::Smi> CallingInterfaceFirmware::smis() const {
  std::lock_guard lock(state_->mutex);
  return state_->smis;
}

std::vector<std::string> CallingInterfaceFirmware::faults() const {
  std::lock_guard lock(state_->mutex);
  return state_->faults;
}

}  // namespace ktr::sim
