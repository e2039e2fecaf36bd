// The proxy of one transfer: turning the system's answer (system_proxy.h)
// into libcurl's proxy text, applying it to an easy handle, and telling
// afterwards whether the proxy turned the transfer away for want of
// credentials.
//
// libcurl proxy text is "scheme://[user:password@]host:port" with the user
// and password percent-encoded; an empty text means "no proxy chosen here":
// libcurl then applies its own rules (the *_proxy environment variables).
//
// Threads: all functions are pure or act on the handle given; any thread.
// Failure: nothing throws; a setting libcurl refuses leaves its default.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

// The first entry of a proxy resolver's answer (in order of preference:
// "direct://", "http://[user:password@]host:port", "socks5://host:port", ...)
// that libcurl can use, as libcurl proxy text. Empty when that entry is
// "direct://" or none is usable.
std::string ProxyFromUriList(const std::vector<std::string>& uris);

// The proxy for `url` from a manual proxy setting as Windows stores it:
// `proxies` is "host:port" for every scheme, or a list such as
// "http=host:port;https=host:port;socks=host:port"; `bypass` lists the hosts
// reached directly, separated by ';', ',' or blanks: names with '*'
// wildcards, and "<local>" for names without a dot. Empty: direct.
std::string ProxyFromManualSetting(const std::string& url, const std::string& proxies,
                                   const std::string& bypass);

// `proxy` with its password replaced by "***", for logs (the rule of
// HideUrlPasswords in credential_mask.h; the scheme may be left out).
std::string ProxyForLog(const std::string& proxy);

// What a transfer of a client did about proxies, for its caller's failure
// reason and log.
struct ProxyUse {
  // "direct" (no proxy at all), "default" (none chosen: libcurl's own
  // environment rules), or the proxy set, its password hidden.
  std::string proxy;
  // See ProxyRefusedCredentials.
  bool refusedCredentials = false;
};

// Routes the next transfer of `url` on `handle`. With `direct` no proxy at
// all is used, whatever the system or the environment says; otherwise the
// system's choice for `url` (FindSystemProxy), or libcurl's own default
// when the system chooses none. The proxy may ask for Basic or Digest with
// the credentials in its setting, and, where libcurl has SSPI, Negotiate or
// NTLM with the logged-on user's credentials. Blocks while the system
// decides (a PAC script may be fetched). Returns what was set.
ProxyUse RouteTransfer(CURL* handle, const std::string& url, bool direct);

// True when the transfer on `handle` that ended with `result` was turned
// away by a proxy demanding credentials it did not get or accept (407).
bool ProxyRefusedCredentials(CURL* handle, CURLcode result);
