// Transfer settings of the HTTP client that tests need to change: where
// trusted certificate authorities come from and how long a transfer may
// hang. The production values are the profile's CA bundle and the
// installer's fixed limits; tests shorten the limits and trust their own CA.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sys/support_log.h"

struct HttpSettings {
  // PEM bundle of trusted CAs; empty means the platform's store (on Windows
  // the system store, through libcurl's native-CA option).
  std::string caBundle;
  // Get: connect limit and whole-transfer limit, in seconds.
  long getConnectTimeout = 30;
  long getTimeout = 30;
  // Download: connect limit in seconds, and the stall rule: a transfer is
  // abandoned once the bytes of the last downloadStallTimeout seconds
  // average below downloadMinSpeed bytes per second (no byte at all, or a
  // drip that would keep it alive for ever).
  long downloadConnectTimeout = 30;
  long downloadStallTimeout = 60;
  double downloadMinSpeed = 1024;
  // A package download in ranges (HttpClient::DownloadResumable): a body
  // longer than rangeThreshold whose rest would take longer than
  // rangeSplitSeconds at the first request's pace (0: always) comes in
  // pieces of half that over up to rangeConnections connections at once
  // (1: one connection throughout), the first request keeping at least
  // rangeThreshold bytes of it; otherwise the first request brings it all.
  std::int64_t rangeThreshold = 8 * 1024 * 1024;
  int rangeConnections = 4;
  double rangeSplitSeconds = 2;
  // Redirects followed before a transfer gives up (a loop must end).
  long maxRedirects = 10;
  // Bound on the lookup through an explicit resolver, in milliseconds, and
  // how long a fallback resolver may stay silent before the next one is
  // asked as well (resolver_race.h).
  long resolverTimeoutMs = 4000;
  long resolverStaggerMs = 300;
  // The run's support log: libcurl's diagnostic trace (text and headers,
  // never bodies) and one line per download go there, and nowhere else.
  // Null: no trace at all.
  SupportLogRef trace;
};

// The settings a default-constructed client uses: the profile's values
// unless a test replaced them (ScopedHttpSettingsOverride). Thread-safe.
HttpSettings DefaultHttpSettings();

// Test hook: while it lives, every client constructed (and every
// statistics event) uses `settings`; what was there before comes back
// when it goes. Scopes nest; make and end one on the same thread. Not
// meant for the installer itself.
class ScopedHttpSettingsOverride {
 public:
  explicit ScopedHttpSettingsOverride(const HttpSettings& settings);
  ~ScopedHttpSettingsOverride();
  ScopedHttpSettingsOverride(const ScopedHttpSettingsOverride&) = delete;
  ScopedHttpSettingsOverride& operator=(const ScopedHttpSettingsOverride&) = delete;

 private:
  std::optional<HttpSettings> previous_;
};
