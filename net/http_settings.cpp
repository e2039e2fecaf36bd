#include "net/http_settings.h"

#include <mutex>
#include <optional>

#include "app/profile.h"

namespace {

std::mutex& OverrideLock() {
  static std::mutex lock;
  return lock;
}

std::optional<HttpSettings>& Override() {
  static std::optional<HttpSettings> value;
  return value;
}

}  // namespace

HttpSettings DefaultHttpSettings() {
  std::lock_guard<std::mutex> hold(OverrideLock());
  if (Override()) return *Override();
  HttpSettings settings;
  settings.caBundle = kCaBundle;
  return settings;
}

void OverrideDefaultHttpSettings(const HttpSettings& settings) {
  std::lock_guard<std::mutex> hold(OverrideLock());
  Override() = settings;
}

void RestoreDefaultHttpSettings() {
  std::lock_guard<std::mutex> hold(OverrideLock());
  Override().reset();
}
