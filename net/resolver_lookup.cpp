#include "net/resolver_lookup.h"

#include <ares.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <type_traits>

#include "net/resolver_wait.h"

namespace {

bool LibraryReady() {
  static const bool ready = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS;
  return ready;
}

struct ChannelDeleter {
  void operator()(ares_channel channel) const { ares_destroy(channel); }
};
using ScopedChannel = std::unique_ptr<std::remove_pointer_t<ares_channel>, ChannelDeleter>;

// Waits until one of the channel's sockets is ready or `timeout_ms` passed
// (or sooner, when c-ares has a time-out of its own due), then lets c-ares
// process whatever is ready, or its time-outs when nothing is.
void WaitAndProcess(ares_channel channel, long timeout_ms) {
  ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
  int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
  SocketWait waits[ARES_GETSOCK_MAXNUM];
  int count = 0;
  for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
    bool read = ARES_GETSOCK_READABLE(bits, i);
    bool write = ARES_GETSOCK_WRITABLE(bits, i);
    if (read || write) waits[count++] = SocketWait{sockets[i], read, write};
  }
  timeval limit{};
  limit.tv_sec = timeout_ms / 1000;
  limit.tv_usec = (timeout_ms % 1000) * 1000;
  timeval suggested{};
  const timeval* wait = ares_timeout(channel, &limit, &suggested);
  // Rounded up: less than a millisecond left is a real wait, not a spin.
  long wait_ms = static_cast<long>(wait->tv_sec) * 1000 + (wait->tv_usec + 999) / 1000;
  WaitForSockets(waits, count, wait_ms);
  bool processed = false;
  for (int i = 0; i < count; ++i) {
    if (!waits[i].readable && !waits[i].writable) continue;
    ares_process_fd(channel, waits[i].readable ? waits[i].socket : ARES_SOCKET_BAD,
                    waits[i].writable ? waits[i].socket : ARES_SOCKET_BAD);
    processed = true;
  }
  if (!processed) ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
}

struct LookupResult {
  bool done = false;
  std::vector<std::string> addresses;
};

void OnAddresses(void* arg, int status, int /*timeouts*/, ares_addrinfo* info) {
  auto* result = static_cast<LookupResult*>(arg);
  result->done = true;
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

}  // namespace

std::vector<std::string> LookupThroughServers(const std::string& host, const std::string& servers,
                                              long timeout_ms) {
  if (host.empty() || servers.empty() || !LibraryReady()) return {};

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
  if (ares_init_options(&raw, &options, mask) != ARES_SUCCESS) return {};
  ScopedChannel channel(raw);
  if (ares_set_servers_ports_csv(channel.get(), servers.c_str()) != ARES_SUCCESS) return {};

  LookupResult result;
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_INET;
  hints.ai_flags = ARES_AI_NOSORT;
  ares_getaddrinfo(channel.get(), host.c_str(), nullptr, &hints, OnAddresses, &result);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!result.done) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    WaitAndProcess(channel.get(), static_cast<long>(left));
  }
  // Destroying the channel cancels a lookup still running; its callback
  // then marks `result`, which is still alive here.
  channel.reset();
  return result.addresses;
}
