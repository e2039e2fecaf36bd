#include "net/proxy_route.h"

#include <cctype>
#include <cstdlib>

#include "net/credential_mask.h"
#include "net/system_proxy.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The pieces of `text` between any of the `separators`, blanks trimmed,
// empty pieces dropped.
std::vector<std::string> Split(const std::string& text, const char* separators) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string::npos) end = text.size();
    std::size_t first = text.find_first_not_of(" \t\r\n", start);
    if (first != std::string::npos && first < end) {
      std::size_t last = text.find_last_not_of(" \t\r\n", end - 1);
      pieces.push_back(text.substr(first, last - first + 1));
    }
    start = end + 1;
  }
  return pieces;
}

// Scheme (lower case) and host name of `url`; the host without user part,
// port or IPv6 brackets.
void SchemeAndHost(const std::string& url, std::string& scheme, std::string& host) {
  std::size_t scheme_end = url.find("://");
  scheme = scheme_end == std::string::npos ? "" : Lower(url.substr(0, scheme_end));
  std::size_t start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  std::size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos
                                                                      : end - start);
  std::size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority[0] == '[') {
    std::size_t close = authority.find(']');
    host = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  host = Lower(host);
}

// '*' matches any run of characters; case-insensitive (both lower already).
bool WildcardMatch(const char* pattern, const char* text) {
  if (*pattern == '\0') return *text == '\0';
  if (*pattern == '*') {
    for (const char* rest = text;; ++rest) {
      if (WildcardMatch(pattern + 1, rest)) return true;
      if (*rest == '\0') return false;
    }
  }
  return *pattern == *text && WildcardMatch(pattern + 1, text + 1);
}

bool Bypassed(const std::string& host, const std::string& bypass) {
  for (std::string entry : Split(bypass, ";, \t")) {
    entry = Lower(entry);
    if (entry == "<local>") {
      if (host.find('.') == std::string::npos) return true;
      continue;
    }
    std::size_t scheme_end = entry.find("://");
    if (scheme_end != std::string::npos) entry.erase(0, scheme_end + 3);
    if (WildcardMatch(entry.c_str(), host.c_str())) return true;
  }
  return false;
}

bool HasScheme(const std::string& text) { return text.find("://") != std::string::npos; }

}  // namespace

std::string ProxyFromUriList(const std::vector<std::string>& uris) {
  for (const std::string& uri : uris) {
    std::size_t scheme_end = uri.find("://");
    if (scheme_end == std::string::npos) continue;
    std::string scheme = Lower(uri.substr(0, scheme_end));
    std::string rest = uri.substr(scheme_end + 3);
    if (scheme == "direct") return {};
    if (rest.empty()) continue;
    // A plain "socks" proxy speaks any version; the newest is asked first.
    if (scheme == "socks") scheme = "socks5";
    if (scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a" ||
        scheme == "socks5" || scheme == "socks5h") {
      return scheme + "://" + rest;
    }
  }
  return {};
}

std::string ProxyFromManualSetting(const std::string& url, const std::string& proxies,
                                   const std::string& bypass) {
  std::string scheme;
  std::string host;
  SchemeAndHost(url, scheme, host);
  if (Bypassed(host, bypass)) return {};
  std::string for_scheme;
  std::string for_all;
  std::string socks;
  for (const std::string& entry : Split(proxies, "; \t")) {
    std::size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      if (for_all.empty()) for_all = entry;
      continue;
    }
    std::string key = Lower(entry.substr(0, equals));
    std::string value = entry.substr(equals + 1);
    if (value.empty()) continue;
    if (key == scheme && for_scheme.empty()) for_scheme = value;
    if (key == "socks" && socks.empty()) socks = value;
  }
  std::string chosen = !for_scheme.empty() ? for_scheme : for_all;
  if (!chosen.empty()) return HasScheme(chosen) ? chosen : "http://" + chosen;
  // Windows' "socks=" setting means a SOCKS 4 server.
  if (!socks.empty()) return HasScheme(socks) ? socks : "socks4://" + socks;
  return {};
}

std::string ProxyForLog(const std::string& proxy) {
  if (proxy.find("://") != std::string::npos) return HideUrlPasswords(proxy);
  // A proxy text may leave its scheme out: the user part starts it then.
  return HideUrlPasswords("://" + proxy).substr(3);
}

bool ProxyHasCredentials(const std::string& proxy) {
  std::size_t scheme_end = proxy.find("://");
  std::size_t start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  std::size_t end = proxy.find_first_of("/?#", start);
  std::size_t at = proxy.find('@', start);
  return at != std::string::npos && (end == std::string::npos || at < end) && at > start;
}

std::string EnvironmentProxyFor(const std::string& url) {
  std::string scheme;
  std::string host;
  SchemeAndHost(url, scheme, host);
  // libcurl's order; "HTTP_PROXY" is left out on purpose (a CGI header).
  std::vector<std::string> names;
  if (!scheme.empty()) names.push_back(scheme + "_proxy");
  if (scheme == "https") names.push_back("HTTPS_PROXY");
  names.push_back("all_proxy");
  names.push_back("ALL_PROXY");
  for (const std::string& name : names) {
    const char* value = std::getenv(name.c_str());
    if (value && *value) return value;
  }
  return {};
}

namespace {

bool HasSspi() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info && (info->features & CURL_VERSION_SSPI);
}

}  // namespace

ProxyUse RouteTransfer(CURL* handle, const std::string& url, bool direct,
                       unsigned long schemes) {
  ProxyUse use;
  if (direct) {
    // An empty text switches proxies off, the environment's included.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    use.proxy = "direct";
    return use;
  }
  std::string proxy = FindSystemProxy(url);
  // Null restores libcurl's default: the environment's proxy, if any.
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.empty() ? nullptr : proxy.c_str());
  const bool in_url = ProxyHasCredentials(proxy.empty() ? EnvironmentProxyFor(url) : proxy);
  const unsigned long sspi = HasSspi() ? CURLAUTH_NEGOTIATE | CURLAUTH_NTLM : 0;
  if (in_url) {
    use.answers = CURLAUTH_BASIC | CURLAUTH_DIGEST | sspi;
    // One scheme is sent at once; several would be probed first.
    if (!schemes) schemes = CURLAUTH_BASIC;
  } else if (sspi) {
    // With SSPI an empty user name stands for the logged-on user, so an
    // office proxy is answered without asking anyone.
    curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, ":");
    use.answers = sspi;
    if (!schemes) schemes = sspi;
  }
  curl_easy_setopt(handle, CURLOPT_PROXYAUTH, schemes ? schemes : CURLAUTH_BASIC);
  use.proxy = proxy.empty() ? "default" : ProxyForLog(proxy);
  return use;
}

bool ProxyRefusedCredentials(CURL* handle, CURLcode result) {
  long code = 0;
  // A tunnel (CONNECT) refused: the transfer failed before any answer of
  // the server itself.
  if (result != CURLE_OK && curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &code) ==
                                CURLE_OK && code == 407) {
    return true;
  }
  // A request forwarded by the proxy (plain HTTP): the 407 is the answer.
  return curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code == 407;
}

unsigned long RetrySchemes(CURL* handle, ProxyUse& use) {
  use.answerable = 0;
  if (!use.refusedCredentials || !use.answers) return 0;
  long offered = 0;
  if (curl_easy_getinfo(handle, CURLINFO_PROXYAUTH_AVAIL, &offered) != CURLE_OK) return 0;
  use.answerable = static_cast<unsigned long>(offered) & use.answers;
  return use.answerable;
}
