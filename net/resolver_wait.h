// Waiting on a c-ares channel's sockets: the one platform-dependent step of
// the lookup (select and its headers differ).
#pragma once

#include <ares.h>

// Waits until one of the channel's sockets is ready or `timeout_ms` passed,
// then lets c-ares process whatever is ready (or its time-outs).
void WaitAndProcess(ares_channel channel, long timeout_ms);
