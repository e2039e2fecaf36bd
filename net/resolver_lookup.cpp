#include "net/resolver_lookup.h"

#include <ares.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <type_traits>

#include "net/resolver_wait.h"

namespace {

using Clock = std::chrono::steady_clock;

bool LibraryReady() {
  static const bool ready = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS;
  return ready;
}

struct ChannelDeleter {
  void operator()(ares_channel channel) const { ares_destroy(channel); }
};
using ScopedChannel = std::unique_ptr<std::remove_pointer_t<ares_channel>, ChannelDeleter>;

struct LookupResult {
  bool done = false;
  int status = ARES_SUCCESS;
  std::vector<std::string> addresses;
};

void OnAddresses(void* arg, int status, int /*timeouts*/, ares_addrinfo* info) {
  auto* result = static_cast<LookupResult*>(arg);
  result->done = true;
  result->status = status;
  if (status == ARES_SUCCESS && info) {
    for (ares_addrinfo_node* node = info->nodes; node; node = node->ai_next) {
      if (node->ai_family != AF_INET || !node->ai_addr) continue;
      const auto* address = reinterpret_cast<const sockaddr_in*>(node->ai_addr);
      char text[64] = {};
      if (ares_inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
        result->addresses.emplace_back(text);
      }
    }
  }
  if (info) ares_freeaddrinfo(info);
}

// One server of a race: its channel and the lookup running on it.
struct Racer {
  // Declared before the channel, so it is still there when destroying the
  // channel calls back for a lookup still running.
  LookupResult result;
  ScopedChannel channel;
  Clock::time_point deadline;
  RacerState state = RacerState::kNotAsked;
  bool running = false;
};

long MillisecondsUntil(Clock::time_point when, Clock::time_point now) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count();
  return left > 0 ? static_cast<long>(left) : 0;
}

// Starts the lookup of `host` on a channel of its own asking `servers`.
// False when c-ares refuses the channel or the server text.
bool StartLookup(Racer& racer, const std::string& host, const std::string& servers,
                 long timeout_ms) {
  // Ask the DNS only (no hosts file, no search domains), with a per-try
  // time-out that lets two tries fit in the bound.
  ares_options options{};
  options.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_NOALIASES;
  options.timeout = static_cast<int>(timeout_ms / 2 > 0 ? timeout_ms / 2 : 1);
  options.tries = 2;
  char lookups[] = "b";
  options.lookups = lookups;
  ares_channel raw = nullptr;
  int mask = ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_LOOKUPS;
  if (ares_init_options(&raw, &options, mask) != ARES_SUCCESS) return false;
  racer.channel.reset(raw);
  if (ares_set_servers_ports_csv(raw, servers.c_str()) != ARES_SUCCESS) return false;
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_INET;
  hints.ai_flags = ARES_AI_NOSORT;
  ares_getaddrinfo(raw, host.c_str(), nullptr, &hints, OnAddresses, &racer.result);
  return true;
}

// Waits until a socket of a running racer is ready, `wait_ms` passed, or
// c-ares has a time-out of its own due, then lets each running channel
// process what is ready, or its time-outs when nothing is.
void WaitAndProcess(std::vector<std::unique_ptr<Racer>>& racers, long wait_ms) {
  std::vector<SocketWait> waits;
  std::vector<Racer*> owners;
  for (auto& racer : racers) {
    if (!racer->running) continue;
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    int bits = ares_getsock(racer->channel.get(), sockets, ARES_GETSOCK_MAXNUM);
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      bool read = ARES_GETSOCK_READABLE(bits, i);
      bool write = ARES_GETSOCK_WRITABLE(bits, i);
      if (!read && !write) continue;
      waits.push_back(SocketWait{sockets[i], read, write});
      owners.push_back(racer.get());
    }
    timeval limit{wait_ms / 1000, (wait_ms % 1000) * 1000};
    timeval suggested{};
    const timeval* due = ares_timeout(racer->channel.get(), &limit, &suggested);
    // Rounded up: less than a millisecond left is a real wait, not a spin.
    long due_ms = static_cast<long>(due->tv_sec) * 1000 + (due->tv_usec + 999) / 1000;
    if (due_ms < wait_ms) wait_ms = due_ms;
  }
  WaitForSockets(waits.data(), static_cast<int>(waits.size()), wait_ms);
  for (auto& racer : racers) {
    if (!racer->running) continue;
    bool processed = false;
    for (std::size_t i = 0; i < waits.size(); ++i) {
      if (owners[i] != racer.get() || (!waits[i].readable && !waits[i].writable)) continue;
      ares_process_fd(racer->channel.get(), waits[i].readable ? waits[i].socket : ARES_SOCKET_BAD,
                      waits[i].writable ? waits[i].socket : ARES_SOCKET_BAD);
      processed = true;
      // A finished lookup may have closed its sockets: no more of them.
      if (racer->result.done) break;
    }
    if (!processed && !racer->result.done) {
      ares_process_fd(racer->channel.get(), ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    }
  }
}

}  // namespace

RaceOutcome RaceThroughServers(const std::string& host, const std::vector<std::string>& servers,
                               long stagger_ms, long timeout_ms) {
  RaceOutcome outcome;
  outcome.servers.assign(servers.size(), RacerState::kNotAsked);
  if (host.empty() || servers.empty() || !LibraryReady()) return outcome;

  // Held by pointer: each lookup's callback keeps the address of its result.
  std::vector<std::unique_ptr<Racer>> racers;
  const Clock::time_point start = Clock::now();
  std::size_t next = 0;
  for (;;) {
    Clock::time_point now = Clock::now();
    bool all_ended = true;
    for (auto& racer : racers) {
      if (!racer->running) continue;
      if (racer->result.done) {
        racer->running = false;
        racer->state = !racer->result.addresses.empty() ? RacerState::kAnswered
                       : racer->result.status == ARES_ETIMEOUT ? RacerState::kSilent
                                                                : RacerState::kFailed;
        if (racer->state == RacerState::kAnswered && outcome.addresses.empty()) {
          outcome.addresses = racer->result.addresses;
        }
      } else if (now >= racer->deadline) {
        racer->running = false;
        racer->state = RacerState::kSilent;
      } else {
        all_ended = false;
      }
    }
    if (!outcome.addresses.empty()) break;
    // The next server: when its turn has come, or at once when every one
    // asked so far has given up.
    while (next < servers.size() &&
           (all_ended || now >= start + std::chrono::milliseconds(stagger_ms * next))) {
      racers.push_back(std::make_unique<Racer>());
      Racer& racer = *racers.back();
      if (StartLookup(racer, host, servers[next], timeout_ms)) {
        racer.running = true;
        racer.deadline = now + std::chrono::milliseconds(timeout_ms);
        all_ended = false;
      } else {
        racer.state = RacerState::kFailed;
      }
      ++next;
      if (racer.running) break;
    }
    if (all_ended) break;  // and none left to ask
    // A lookup may end inside its start (a numeric host): no wait for it.
    bool finished = false;
    for (auto& racer : racers) finished = finished || (racer->running && racer->result.done);
    if (finished) continue;
    long wait_ms = timeout_ms;
    if (next < servers.size()) {
      wait_ms = MillisecondsUntil(start + std::chrono::milliseconds(stagger_ms * next), now);
    }
    for (auto& racer : racers) {
      if (racer->running) {
        long left = MillisecondsUntil(racer->deadline, now);
        if (left < wait_ms) wait_ms = left;
      }
    }
    WaitAndProcess(racers, wait_ms);
  }
  for (std::size_t i = 0; i < racers.size(); ++i) {
    // Cut short by the winner: nothing is known of it.
    outcome.servers[i] = racers[i]->running ? RacerState::kNotAsked : racers[i]->state;
  }
  // Destroying the channels cancels the lookups still running; their
  // callbacks then mark results that are still alive here.
  racers.clear();
  return outcome;
}

std::vector<std::string> LookupThroughServers(const std::string& host, const std::string& servers,
                                              long timeout_ms) {
  if (servers.empty()) return {};
  return RaceThroughServers(host, {servers}, 0, timeout_ms).addresses;
}
