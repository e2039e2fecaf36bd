#include "net/resolver_wait.h"

#include <sys/select.h>

void WaitAndProcess(ares_channel channel, long timeout_ms) {
  fd_set read_fds;
  fd_set write_fds;
  FD_ZERO(&read_fds);
  FD_ZERO(&write_fds);
  int nfds = ares_fds(channel, &read_fds, &write_fds);
  timeval limit{timeout_ms / 1000, static_cast<long>((timeout_ms % 1000) * 1000)};
  timeval suggested{};
  timeval* wait = ares_timeout(channel, &limit, &suggested);
  if (nfds > 0) {
    select(nfds, &read_fds, &write_fds, nullptr, wait);
  }
  ares_process(channel, &read_fds, &write_fds);
}
