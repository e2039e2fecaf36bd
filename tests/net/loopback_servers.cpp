#include "tests/net/loopback_servers.h"

#include <curl/curl.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "net/http_client.h"
#include "sys/text.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void AppendUtf8(std::string& out, unsigned code) {
  out += WideToUtf8(std::wstring(1, static_cast<wchar_t>(code)));
}

}  // namespace

std::string LoopbackServers::Https(const std::string& path_and_query) const {
  return "https://127.0.0.1:" + std::to_string(httpsPort) + path_and_query;
}

std::string LoopbackServers::Http(const std::string& path_and_query) const {
  return "http://127.0.0.1:" + std::to_string(httpPort) + path_and_query;
}

HttpSettings LoopbackServers::Settings() const {
  HttpSettings settings;
  settings.caBundle = caBundle;
  settings.getConnectTimeout = 5;
  settings.getTimeout = 10;
  settings.downloadConnectTimeout = 5;
  settings.downloadStallTimeout = 2;
  settings.maxRedirects = 5;
  settings.resolverTimeoutMs = 2000;
  return settings;
}

const LoopbackServers* FindLoopbackServers() {
  static std::once_flag once;
  static LoopbackServers servers;
  static bool found = false;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_ALL);
    std::string https = Env("INSTALLER_LOOPBACK_HTTPS_PORT");
    if (https.empty()) return;
    servers.httpsPort = std::atoi(https.c_str());
    servers.wrongHostPort = std::atoi(Env("INSTALLER_LOOPBACK_WRONG_HOST_PORT").c_str());
    servers.untrustedPort = std::atoi(Env("INSTALLER_LOOPBACK_UNTRUSTED_PORT").c_str());
    servers.httpPort = std::atoi(Env("INSTALLER_LOOPBACK_HTTP_PORT").c_str());
    servers.dnsPort = std::atoi(Env("INSTALLER_LOOPBACK_DNS_PORT").c_str());
    servers.caBundle = Env("INSTALLER_LOOPBACK_CA_BUNDLE");
    servers.statLog = Env("INSTALLER_LOOPBACK_STAT_LOG");
    servers.dnsLog = Env("INSTALLER_LOOPBACK_DNS_LOG");
    servers.testHost = Env("INSTALLER_LOOPBACK_TEST_HOST");
    servers.proxyOpenPort = std::atoi(Env("INSTALLER_LOOPBACK_PROXY_OPEN_PORT").c_str());
    servers.proxyBasicPort = std::atoi(Env("INSTALLER_LOOPBACK_PROXY_BASIC_PORT").c_str());
    servers.proxyRefusePort = std::atoi(Env("INSTALLER_LOOPBACK_PROXY_REFUSE_PORT").c_str());
    servers.proxyBasicClosePort =
        std::atoi(Env("INSTALLER_LOOPBACK_PROXY_BASIC_CLOSE_PORT").c_str());
    servers.proxyLog = Env("INSTALLER_LOOPBACK_PROXY_LOG");
    servers.proxyHost = Env("INSTALLER_LOOPBACK_PROXY_HOST");
    found = true;
  });
  return found ? &servers : nullptr;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string JsonText(const std::string& line, const std::string& key) {
  std::string marker = "\"" + key + "\":\"";
  std::size_t at = line.find(marker);
  if (at == std::string::npos) return {};
  std::string value;
  for (std::size_t i = at + marker.size(); i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') break;
    if (c != '\\' || i + 1 >= line.size()) {
      value += c;
      continue;
    }
    char escaped = line[++i];
    switch (escaped) {
      case 'n': value += '\n'; break;
      case 't': value += '\t'; break;
      case 'r': value += '\r'; break;
      case 'u':
        AppendUtf8(value, static_cast<unsigned>(std::strtoul(line.substr(i + 1, 4).c_str(), nullptr, 16)));
        i += 4;
        break;
      default: value += escaped;
    }
  }
  return value;
}

long long JsonNumber(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\": ");
  return at == std::string::npos ? -1 : std::atoll(json.c_str() + at + key.size() + 4);
}

std::string ServerGet(const LoopbackServers& servers, const std::string& path) {
  HttpClient client(servers.Settings());
  client.InitLibCurl();
  std::string response;
  client.Get(servers.Https(path), response, L"");
  return response;
}
