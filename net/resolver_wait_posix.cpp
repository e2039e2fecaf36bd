#include "net/resolver_wait.h"

#include <poll.h>

#include <vector>

void WaitForSockets(SocketWait* sockets, int count, long timeout_ms) {
  std::vector<pollfd> fds(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (int i = 0; i < count; ++i) {
    short events = 0;
    if (sockets[i].read) events |= POLLIN;
    if (sockets[i].write) events |= POLLOUT;
    fds[i] = pollfd{sockets[i].socket, events, 0};
  }
  if (::poll(fds.data(), static_cast<nfds_t>(fds.size()), static_cast<int>(timeout_ms)) <= 0) {
    return;
  }
  for (int i = 0; i < count; ++i) {
    // An error or hang-up is reported to c-ares as readable: its read fails
    // and it handles the socket.
    sockets[i].readable = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
    sockets[i].writable = (fds[i].revents & POLLOUT) != 0;
  }
}
