// Name lookup through explicitly given name servers, done here on both
// platforms instead of by libcurl (whose resolver back-ends differ and, with
// c-ares, wait about 30 s on a server that swallows queries). The download
// then pins the answer with CURLOPT_RESOLVE, so the fallback resolvers of
// the install job really take part in the attempt.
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

// What became of one server of a race.
enum class RacerState {
  kNotAsked,  // not asked, or cut short when another answered first
  kAnswered,  // gave the addresses
  kFailed,    // answered without an address, or could not be asked (dead,
              // refused, no such name, malformed text)
  kSilent,    // asked and never answered within its bound
};

struct RaceOutcome {
  std::vector<std::string> addresses;  // the first good answer; empty: none
  std::vector<RacerState> servers;     // one per server of the race
};

// Looks `host` up through `servers` (each in LookupThroughServers' form) in
// a staggered race: the first is asked at once, each next one `stagger_ms`
// after the one before, or at once when every one asked so far has failed.
// The first answer with an address wins and ends the race; each server gets
// `timeout_ms` from when it was asked. So the whole race blocks the calling
// thread for at most about (servers - 1) * stagger_ms + timeout_ms, in one
// thread (no helper threads). Any thread; no state is kept between calls.
RaceOutcome RaceThroughServers(const std::string& host, const std::vector<std::string>& servers,
                               long stagger_ms, long timeout_ms);
