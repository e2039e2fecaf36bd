#include "net/resolver_wait.h"

#include <sys/select.h>

void WaitForSockets(int nfds, fd_set* read_fds, fd_set* write_fds, timeval* wait) {
  // Without sockets select just sleeps.
  select(nfds, read_fds, write_fds, nullptr, wait);
}
