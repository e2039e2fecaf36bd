// The system's proxy settings, as a test changes them for its own process
// and user: on Linux the desktop's settings in GLib's in-memory settings
// store, on Windows the user's Internet settings in the registry (under
// Wine, the test run's own prefix).
//
// Thread: the test's main thread. A scope restores what was there before.
#pragma once

#include <string>

struct SystemProxySetting {
  std::string manual;  // "host:port" for every scheme, empty: none
  std::string bypass;  // hosts reached directly, ';'-separated
  std::string pacUrl;  // proxy auto-config script, empty: none
};

class ScopedSystemProxy {
 public:
  ScopedSystemProxy();
  ~ScopedSystemProxy();
  ScopedSystemProxy(const ScopedSystemProxy&) = delete;
  ScopedSystemProxy& operator=(const ScopedSystemProxy&) = delete;

  // Empty when this process can change the settings, else why not.
  static std::string Unavailable();
  // False when the platform cannot express `setting` (Linux: a PAC URL).
  bool Set(const SystemProxySetting& setting);

 private:
  std::string saved_;
  bool hadValue_ = false;
};
