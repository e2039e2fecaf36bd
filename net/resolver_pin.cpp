#include "net/resolver_pin.h"

#include <string>
#include <vector>


namespace {

// Host and port libcurl will connect to for `url`, for a CURLOPT_RESOLVE
// entry. False when the URL cannot be parsed.
bool HostAndPort(const char* url, std::string& host, std::string& port) {
  ScopedCurlUrl parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK) return false;
  char* part = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK) return false;
  host = part;
  curl_free(part);
  if (curl_url_get(parsed.get(), CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) != CURLUE_OK) {
    return false;
  }
  port = part;
  curl_free(part);
  return true;
}

}  // namespace

ScopedSlist UseResolver(CURL* handle, const char* url, const std::string& resolver,
                        ResolverRace& race, long stagger_ms, long timeout_ms) {
  ScopedSlist pins;
  std::string host;
  std::string port;
  if (!HostAndPort(url, host, port)) return pins;
  std::vector<std::string> addresses = race.Lookup(host, resolver, stagger_ms, timeout_ms);
  if (addresses.empty()) return pins;
  std::string entry = host + ":" + port + ":";
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (i) entry += ",";
    entry += addresses[i];
  }
  Append(pins, entry.c_str());
  curl_easy_setopt(handle, CURLOPT_RESOLVE, pins.get());
  return pins;
}
