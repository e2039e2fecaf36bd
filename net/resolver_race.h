// The fallback name servers of one client, raced instead of waited on one
// after another, and what the client learnt of them.
//
// An attempt with one of the fallback servers asks that server first, then
// the ones after it in the list, staggered (RaceThroughServers); the first
// good answer is used. A server that stayed silent or failed for a host is
// not asked again for it, so the later attempts of a network that drops
// DNS queries cost nothing more. A server not in the list is asked alone.
//
// Thread: one instance belongs to one thread at a time, like its client.
// Failure: nothing throws; no answer is an empty list.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "net/resolver_lookup.h"

class ResolverRace {
 public:
  // The fallback servers in the order the attempts use them (each in the
  // form of LookupThroughServers). Forgets what was learnt.
  void SetServers(std::vector<std::string> servers);

  // The addresses of `host` for an attempt with `resolver`; see above.
  // Blocks for at most about (servers asked - 1) * stagger_ms + timeout_ms.
  std::vector<std::string> Lookup(const std::string& host, const std::string& resolver,
                                  long stagger_ms, long timeout_ms);

 private:
  std::vector<std::string> servers_;
  // (host, server) that gave no address: silent or failed.
  std::map<std::pair<std::string, std::string>, RacerState> useless_;
};
