// Name lookup through explicitly given name servers, for a libcurl that
// refuses CURLOPT_DNS_SERVERS (one built with the threaded resolver). The
// download then pins the answer with CURLOPT_RESOLVE, so the fallback
// resolvers of the install job really take part in the attempt.
#pragma once

#include <string>
#include <vector>

// The IPv4 addresses of `host` as dotted text, asking only the servers in
// `servers` (libcurl's CURLOPT_DNS_SERVERS form: comma-separated
// "address" or "address:port"). Blocks the calling thread for at most
// about `timeout_ms`; empty when no answer came, the text is malformed or
// c-ares cannot be set up. Any thread; no state is kept between calls.
std::vector<std::string> LookupThroughServers(const std::string& host, const std::string& servers,
                                              long timeout_ms);
