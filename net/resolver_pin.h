// One transfer's DNS servers of our choice (a resolver attempt of the
// download).
//
// Thread: any; touches only the handle it is given. Failure: a lookup that
// brings nothing leaves the handle as it was, and the transfer then fails
// to resolve or goes through the system's resolver, as libcurl decides.
#pragma once

#include <string>

#include "net/curl_handles.h"
#include "net/resolver_race.h"

// Makes the transfer use `resolver` for its host: the host is looked up
// here through `race` (the resolver first, then the fallback servers after
// it, staggered by `stagger_ms`, each bounded by `timeout_ms`) and the
// answer pinned for this handle. The servers are never handed to libcurl,
// whose c-ares back-end would wait far longer on a silent one. The
// returned list must outlive the transfer.
ScopedSlist UseResolver(CURL* handle, const char* url, const std::string& resolver,
                        ResolverRace& race, long stagger_ms, long timeout_ms);
