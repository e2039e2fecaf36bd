// GLib's default resolver picks the desktop's proxy settings (GNOME) or the
// environment, whichever the session uses, and evaluates PAC scripts.
#include <gio/gio.h>

#include <memory>
#include <vector>

#include "net/proxy_route.h"
#include "net/system_proxy.h"

namespace {

struct StrvDeleter {
  void operator()(gchar** list) const { g_strfreev(list); }
};

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};

}  // namespace

std::string FindSystemProxy(const std::string& url) {
  // The default resolver belongs to GLib and lives as long as the process.
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  if (!resolver) return {};
  GError* raw_error = nullptr;
  std::unique_ptr<gchar*, StrvDeleter> answer(
      g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &raw_error));
  std::unique_ptr<GError, ErrorDeleter> error(raw_error);
  if (!answer) return {};
  std::vector<std::string> uris;
  for (gchar** entry = answer.get(); *entry; ++entry) uris.emplace_back(*entry);
  return ProxyFromUriList(uris);
}
