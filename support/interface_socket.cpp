/*
 * Opens and closes the packet socket for interface requests, and reads one interface's flags from
 * the kernel over a socket the caller passes in.
 */
#include "support/interface_socket.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/host.h"

namespace ktr {

InterfaceSocket::InterfaceSocket() : fd_(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}

InterfaceSocket::~InterfaceSocket() {
  if (fd_ >= 0) ::close(fd_);
}

bool read_interface_flags(int socket, const char* name, u32* flags) {
  struct ifreq request;
  std::memset(&request, 0, sizeof request);
  // Copying at most IFNAMSIZ - 1 bytes into the zeroed request keeps the name NUL-terminated.
  std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
  if (host().ioctl(socket, SIOCGIFFLAGS, &request) != 0) return false;
  *flags = static_cast<unsigned short>(request.ifr_flags);
  return true;
}

}  // namespace ktr
