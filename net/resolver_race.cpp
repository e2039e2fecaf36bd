#include "net/resolver_race.h"

#include <algorithm>

void ResolverRace::SetServers(std::vector<std::string> servers) {
  servers_ = std::move(servers);
  useless_.clear();
}

std::vector<std::string> ResolverRace::Lookup(const std::string& host,
                                              const std::string& resolver, long stagger_ms,
                                              long timeout_ms) {
  std::vector<std::string> order{resolver};
  auto at = std::find(servers_.begin(), servers_.end(), resolver);
  if (at != servers_.end()) order.insert(order.end(), at + 1, servers_.end());
  std::vector<std::string> asked;
  for (const std::string& server : order) {
    const bool known = useless_.count({host, server}) != 0;
    if (!known && std::find(asked.begin(), asked.end(), server) == asked.end()) {
      asked.push_back(server);
    }
  }
  if (asked.empty()) return {};
  RaceOutcome outcome = RaceThroughServers(host, asked, stagger_ms, timeout_ms);
  for (std::size_t i = 0; i < asked.size(); ++i) {
    if (outcome.servers[i] == RacerState::kSilent || outcome.servers[i] == RacerState::kFailed) {
      useless_[{host, asked[i]}] = outcome.servers[i];
    }
  }
  return outcome.addresses;
}
