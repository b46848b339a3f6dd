// The socket the interface controls are asked through, and the flags of one
// interface.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// A packet socket that never binds to a protocol, so it receives nothing;
// it only carries the interface requests. Closed with the object.
class InterfaceSocket {
 public:
  InterfaceSocket();
  ~InterfaceSocket();
  InterfaceSocket(const InterfaceSocket&) = delete;
  InterfaceSocket& operator=(const InterfaceSocket&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The flags of the interface of that name (IFF_...); false when the kernel
// does not answer. A name longer than an interface name is cut to one.
bool read_interface_flags(int socket, const char* name, u32* flags);

}  // namespace ktr
