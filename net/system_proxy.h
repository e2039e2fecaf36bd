// The proxy the system's settings choose for one URL.
//
// Windows: the current user's Internet settings through WinHTTP, loaded
// from the system folder: a proxy auto-config script (its configured URL,
// then one found by auto-detection) decides first; without one, the manual
// proxy and its bypass list. Linux: GLib's default proxy resolver, which
// reads the desktop's proxy settings or, outside such a desktop, the
// *_proxy environment variables.
//
// Thread: any; blocks while the system decides (a script may be fetched
// and run). Failure: any failure, and an answer libcurl cannot use, reads
// as "none chosen" (empty).
#pragma once

#include <string>

// libcurl proxy text for `url` (see proxy_route.h), empty for direct.
std::string FindSystemProxy(const std::string& url);
