// Waiting on a c-ares channel's sockets: the one platform-dependent step of
// the lookup (select's headers and its handling of empty sets differ).
#pragma once

#include <ares.h>

// Waits until one of the sockets in `read_fds` or `write_fds` (`nfds`
// of them, possibly none) is ready or `wait` has passed.
void WaitForSockets(int nfds, fd_set* read_fds, fd_set* write_fds, timeval* wait);
