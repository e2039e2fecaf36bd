#include "net/resolver_wait.h"

#include <winsock2.h>

void WaitForSockets(int nfds, fd_set* read_fds, fd_set* write_fds, timeval* wait) {
  if (nfds > 0) {
    // Winsock ignores the first argument.
    select(nfds, read_fds, write_fds, nullptr, wait);
  } else {
    // An empty set would be an error.
    Sleep(static_cast<DWORD>(wait->tv_sec * 1000 + wait->tv_usec / 1000));
  }
}
