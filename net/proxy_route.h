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
  // The schemes (CURLAUTH_* bits) our credentials can answer: any of them
  // with a user part in the proxy's URL (the setting's or the
  // environment's), Negotiate and NTLM with the logged-on user's where
  // libcurl has SSPI; 0 when we have none.
  unsigned long answers = 0;
  // After a refusal: the schemes the proxy named in its 407 that we can
  // answer (CURLAUTH_* bits); 0 when none. See RetrySchemes.
  unsigned long answerable = 0;
};

// True when the proxy text names a user ("scheme://user[:password]@...").
bool ProxyHasCredentials(const std::string& proxy);

// The proxy libcurl takes from the environment for `url` when none is set
// on the handle: "<scheme>_proxy" (for HTTPS also "HTTPS_PROXY"), then
// "all_proxy" / "ALL_PROXY". Empty when none is set. No bypass list is
// applied: it only tells which credentials libcurl will have.
std::string EnvironmentProxyFor(const std::string& url);

// Routes the next transfer of `url` on `handle`. With `direct` no proxy at
// all is used, whatever the system or the environment says; otherwise the
// system's choice for `url` (FindSystemProxy), or libcurl's own default
// when the system chooses none. Credentials in the proxy's URL go as Basic
// with the first request, as curl sends them (a proxy that closes the
// connection after its 407 leaves no room for a second round); without
// them, where libcurl has SSPI, the proxy may ask for Negotiate or NTLM and
// gets the logged-on user's. `schemes` non-zero (a retry, see
// RetrySchemes) answers exactly those schemes instead. Blocks while the
// system decides (a PAC script may be fetched). Returns what was set.
ProxyUse RouteTransfer(CURL* handle, const std::string& url, bool direct,
                       unsigned long schemes = 0);

// True when the transfer on `handle` that ended with `result` was turned
// away by a proxy demanding credentials it did not get or accept (407).
bool ProxyRefusedCredentials(CURL* handle, CURLcode result);

// The schemes a transfer turned away with 407 may be tried once more with,
// on a fresh connection: those the proxy named that `use` can answer with
// credentials (use.answerable, filled in here from the handle). A proxy
// that closed the connection after its 407 cannot be told apart from one
// that refused what it got, so any refusal qualifies. 0: no retry can help.
unsigned long RetrySchemes(CURL* handle, ProxyUse& use);
