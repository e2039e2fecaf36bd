// One transfer's DNS servers of our choice (a resolver attempt of the
// download).
//
// Thread: any; touches only the handle it is given. Failure: a lookup that
// brings nothing leaves the handle as it was, and the transfer then fails
// to resolve or goes through the system's resolver, as libcurl decides.
#pragma once

#include <string>

#include "net/curl_handles.h"

// Makes the transfer use `resolver` for its host. libcurl built with c-ares
// takes the servers itself; any other build refuses, and the host is then
// looked up through them here and the answer pinned for this handle. The
// returned list must outlive the transfer.
ScopedSlist UseResolver(CURL* handle, const char* url, const std::string& resolver,
                        long timeout_ms);
