// I/O ports, with the processor's port instructions or through "/dev/port".
//
// The I/O privilege level belongs to the whole process. Direct accesses of
// several threads share one raised level: the first raises it, the last one
// out lowers it again, so no thread's iopl(0) can fall between another
// thread's iopl(3) and its instruction.
#include <pthread.h>

#include <cstring>

#include "device/memory_io_context.h"
#include "device/port_io.h"
#include "platform/host.h"

namespace ktr {

namespace {

constexpr int kPrivilegedLevel = 3;
constexpr int kUserLevel = 0;

pthread_mutex_t privilege_mutex = PTHREAD_MUTEX_INITIALIZER;
u32 privilege_holders = 0;  // direct accesses in flight, under privilege_mutex

// The raised I/O privilege level for the life of a scope.
class RaisedPrivilege {
 public:
  RaisedPrivilege() {
    pthread_mutex_lock(&privilege_mutex);
    held_ = privilege_holders > 0 || ioplSuperGet() == TRUE;
    if (held_) ++privilege_holders;
    pthread_mutex_unlock(&privilege_mutex);
  }
  ~RaisedPrivilege() {
    if (!held_) return;
    pthread_mutex_lock(&privilege_mutex);
    if (--privilege_holders == 0) ioplSuperRelease();
    pthread_mutex_unlock(&privilege_mutex);
  }
  RaisedPrivilege(const RaisedPrivilege&) = delete;
  RaisedPrivilege& operator=(const RaisedPrivilege&) = delete;
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

s32 instruction_access(u16 port, u32 length, PortOp op, void* value) {
  if (length != 1 && length != 2) return -1;
  RaisedPrivilege privilege;
  if (!privilege.held()) return -1;
  Host& machine = host();
  if (length == 1) {
    u8 byte;
    if (op == PortOp::read) {
      byte = machine.inb(port);
      std::memcpy(value, &byte, 1);
    } else {
      std::memcpy(&byte, value, 1);
      machine.outb(port, byte);
    }
  } else {
    u16 word;
    if (op == PortOp::read) {
      word = machine.inw(port);
      std::memcpy(value, &word, 2);
    } else {
      std::memcpy(&word, value, 2);
      machine.outw(port, word);
    }
  }
  return 0;
}

s32 dev_port_access(u16 port, u32 length, PortOp op, void* value) {
  if (length != 1 && length != 2) return -1;
  Host& machine = host();
  int fd = machine.open(kDevPortPath, O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  s32 result = 0;
  if (machine.lseek(fd, port, SEEK_SET) != static_cast<off_t>(port)) {
    result = -1;
  } else {
    ssize_t moved = op == PortOp::read ? machine.read(fd, value, length) : machine.write(fd, value, length);
    if (moved < 0) {
      result = -1;
    } else if (static_cast<u32>(moved) < length) {
      result = KTR_SHORT_READ;
    }
  }
  machine.close(fd);
  return result;
}

}  // namespace

s32 port_access(u16 port, u32 length, PortOp op, void* value) {
  switch (port_access_mode()) {
    case MIO_PORT_ACCESS_INSTRUCTIONS: return instruction_access(port, length, op, value);
    case MIO_PORT_ACCESS_DEV_PORT: return dev_port_access(port, length, op, value);
    default: return -1;
  }
}

}  // namespace ktr

extern "C" {

u8 U8PortRead(u16 port) {
  u8 value = 0xFF;
  ktr::port_access(port, 1, ktr::PortOp::read, &value);
  return value;
}

u16 U16PortRead(u16 port) {
  u8 bytes[2] = {0xFF, 0xFF};
  ktr::port_access(port, 2, ktr::PortOp::read, bytes);
  return static_cast<u16>(bytes[0] | bytes[1] << 8);
}

s32 U8PortWrite(u16 port, u8 value) { return ktr::port_access(port, 1, ktr::PortOp::write, &value); }

s32 U16PortWrite(u16 port, u16 value) {
  u8 bytes[2] = {static_cast<u8>(value), static_cast<u8>(value >> 8)};
  return ktr::port_access(port, 2, ktr::PortOp::write, bytes);
}

booln ioplSuperGet(void) { return ktr::host().iopl(ktr::kPrivilegedLevel) == 0 ? TRUE : FALSE; }

s32 ioplSuperRelease(void) { return ktr::host().iopl(ktr::kUserLevel); }

}  // extern "C"
