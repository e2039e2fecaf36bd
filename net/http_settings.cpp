/*
 * Holds one process-wide optional override behind a mutex. DefaultHttpSettings returns a copy of
 * it or, without one, the built-in limits with the profile's CA bundle.
 */
#include "net/http_settings.h"

#include <mutex>
#include <optional>
#include <utility>

#include "product/profile.h"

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

ScopedHttpSettingsOverride::ScopedHttpSettingsOverride(const HttpSettings& settings) {
  std::lock_guard<std::mutex> hold(OverrideLock());
  // Keeping the replaced value, even an empty one, lets nested scopes unwind in reverse order.
  previous_ = std::exchange(Override(), settings);
}

ScopedHttpSettingsOverride::~ScopedHttpSettingsOverride() {
  std::lock_guard<std::mutex> hold(OverrideLock());
  Override() = std::move(previous_);
}
