// GLib's resolver follows the GNOME proxy settings when the session says it
// is GNOME; with GSETTINGS_BACKEND=memory those live in this process only.
#include <gio/gio.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/net/system_proxy_settings.h"

namespace {

// Delivers the settings' change notices, which the resolver waits for.
void Settle() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void SetHostAndPort(const char* schema, const std::string& manual) {
  GSettings* settings = g_settings_new(schema);
  std::size_t colon = manual.rfind(':');
  g_settings_set_string(settings, "host", manual.substr(0, colon).c_str());
  g_settings_set_int(settings, "port", colon == std::string::npos
                                           ? 0
                                           : std::atoi(manual.c_str() + colon + 1));
  g_object_unref(settings);
}

void SetMode(const char* mode, const std::string& bypass) {
  std::vector<std::string> hosts;
  std::size_t start = 0;
  while (start <= bypass.size()) {
    std::size_t end = bypass.find(';', start);
    if (end == std::string::npos) end = bypass.size();
    if (end > start) hosts.push_back(bypass.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char*> list;
  for (const std::string& host : hosts) list.push_back(host.c_str());
  list.push_back(nullptr);
  GSettings* settings = g_settings_new("org.gnome.system.proxy");
  g_settings_set_strv(settings, "ignore-hosts", list.data());
  g_settings_set_string(settings, "mode", mode);
  g_object_unref(settings);
  Settle();
}

}  // namespace

ScopedSystemProxy::ScopedSystemProxy() = default;

ScopedSystemProxy::~ScopedSystemProxy() {
  if (Unavailable().empty()) SetMode("none", "");
}

std::string ScopedSystemProxy::Unavailable() {
  const char* backend = std::getenv("GSETTINGS_BACKEND");
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (!backend || std::strcmp(backend, "memory") != 0 || !desktop ||
      !std::strstr(desktop, "GNOME")) {
    return "needs GSETTINGS_BACKEND=memory and XDG_CURRENT_DESKTOP=GNOME";
  }
  return {};
}

bool ScopedSystemProxy::Set(const SystemProxySetting& setting) {
  // GLib runs PAC scripts in a D-Bus service the tests do not start.
  if (!setting.pacUrl.empty()) return false;
  SetHostAndPort("org.gnome.system.proxy.http", setting.manual);
  SetHostAndPort("org.gnome.system.proxy.https", setting.manual);
  SetMode(setting.manual.empty() ? "none" : "manual", setting.bypass);
  return true;
}
