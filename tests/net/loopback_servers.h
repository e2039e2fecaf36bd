// The loopback servers a test program was started with. The ctest command
// (tests/servers/run_with_servers.py) starts them around the program and
// describes them in INSTALLER_LOOPBACK_* variables; a program started
// without them skips its loopback tests.
#pragma once

#include <string>
#include <vector>

#include "net/http_settings.h"

struct LoopbackServers {
  int httpsPort = 0;       // CA-signed certificate for testHost, localhost, 127.0.0.1
  int wrongHostPort = 0;   // CA-signed certificate for another name
  int untrustedPort = 0;   // certificate from a CA the client does not trust
  int httpPort = 0;        // plain HTTP
  int dnsPort = 0;         // UDP name server that knows testHost
  int proxyOpenPort = 0;   // CONNECT proxy tunnelling everything
  int proxyBasicPort = 0;  // CONNECT proxy wanting Basic credentials (below)
  int proxyRefusePort = 0; // CONNECT proxy answering 403
  int proxyBasicClosePort = 0;  // as proxyBasicPort, closing after each 407
  std::string caBundle;    // the test CA, in the form this program opens
  std::string statLog;     // one JSON line per statistics event received
  std::string dnsLog;      // one JSON line per DNS query received
  std::string proxyLog;    // one JSON line per request a proxy received
  std::string testHost;    // a name only the loopback DNS responder knows
  std::string proxyHost;   // a name only the proxies know (mapped to 127.0.0.1)

  // "https://127.0.0.1:<httpsPort>" + path_and_query, and the same for the
  // other listeners.
  std::string Https(const std::string& path_and_query) const;
  std::string Http(const std::string& path_and_query) const;
  // Settings that trust the test CA, with time limits short enough for
  // stall tests and no libcurl trace.
  HttpSettings Settings() const;
};

// The servers, or null when the program runs without them. Also runs
// curl_global_init once.
const LoopbackServers* FindLoopbackServers();

#define REQUIRE_LOOPBACK_SERVERS(var)                                             \
  const LoopbackServers* var = FindLoopbackServers();                             \
  if (!var) GTEST_SKIP() << "started without the loopback servers (see "          \
                            "tests/servers/run_with_servers.py)"

// The lines of a text file (empty when it cannot be read).
std::vector<std::string> ReadLines(const std::string& path);
// The value of the string member `key` of a flat JSON object line, with
// \" \\ and \uXXXX (as UTF-8) unescaped; empty when absent.
std::string JsonText(const std::string& line, const std::string& key);
// The member `key` of a flat JSON object as a whole number (the servers'
// /_stats counts); -1 when absent.
long long JsonNumber(const std::string& json, const std::string& key);
// The body of a GET of `path` on the HTTPS server (its /_control and
// /_stats paths); empty when the request failed.
std::string ServerGet(const LoopbackServers& servers, const std::string& path);
