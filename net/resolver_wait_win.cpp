#include "net/resolver_wait.h"

#include <winsock2.h>

void WaitAndProcess(ares_channel channel, long timeout_ms) {
  fd_set read_fds;
  fd_set write_fds;
  FD_ZERO(&read_fds);
  FD_ZERO(&write_fds);
  int nfds = ares_fds(channel, &read_fds, &write_fds);
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  timeval suggested{};
  timeval* wait = ares_timeout(channel, &limit, &suggested);
  if (nfds > 0) {
    // Winsock ignores the first argument; an empty set would be an error.
    select(nfds, &read_fds, &write_fds, nullptr, wait);
  } else {
    Sleep(static_cast<DWORD>(wait->tv_sec * 1000 + wait->tv_usec / 1000));
  }
  ares_process(channel, &read_fds, &write_fds);
}
