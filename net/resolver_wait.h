// Waiting on a c-ares channel's sockets: the one platform-dependent step of
// the lookup. POSIX uses poll, which takes any descriptor number (select
// cannot watch one of 1024 or above); Windows uses select, whose sets hold
// sockets by handle, not by number.
#pragma once

#include <ares.h>

struct SocketWait {
  ares_socket_t socket;
  bool read;   // wait until it can be read
  bool write;  // wait until it can be written
  // Set by WaitForSockets.
  bool readable = false;
  bool writable = false;
};

// Waits until one of the `count` sockets (possibly none) is ready or
// `timeout_ms` has passed, and marks the ready ones. With no socket it only
// sleeps; it never returns early without cause, so callers do not spin.
void WaitForSockets(SocketWait* sockets, int count, long timeout_ms);
