/*
 * Waits in select until a socket is ready or the time runs out, then marks the results in the
 * caller's array.
 */
#include "net/resolver_wait.h"

#include <winsock2.h>

void WaitForSockets(SocketWait* sockets, int count, long timeout_ms) {
  if (count <= 0) {
    // select with empty sets is an error on Windows.
    Sleep(static_cast<DWORD>(timeout_ms));
    return;
  }
  fd_set read_fds;
  fd_set write_fds;
  FD_ZERO(&read_fds);
  FD_ZERO(&write_fds);
  for (int i = 0; i < count; ++i) {
    if (sockets[i].read) FD_SET(sockets[i].socket, &read_fds);
    if (sockets[i].write) FD_SET(sockets[i].socket, &write_fds);
  }
  // 1500 ms becomes 1 s and 500000 us.
  timeval wait{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  // Winsock ignores the first argument.
  if (select(0, &read_fds, &write_fds, nullptr, &wait) <= 0) return;
  // select has left only the ready sockets in the sets; after a timeout or error the flags keep
  // their earlier values.
  for (int i = 0; i < count; ++i) {
    sockets[i].readable = FD_ISSET(sockets[i].socket, &read_fds) != 0;
    sockets[i].writable = FD_ISSET(sockets[i].socket, &write_fds) != 0;
  }
}
