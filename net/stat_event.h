// Funnel events for the statistics endpoint: one signed HTTPS GET per
// event, "https://<host>/api/count/flow?data=<JSON of nine keys>".
//
// SendStatEvent blocks the calling thread until the request has ended
// (bounded by the client's Get limits), may run on any thread, keeps no
// state and reports nothing: the answer and any failure are dropped.
#pragma once

#include <optional>
#include <string>

#include "app/install_context.h"
#include "net/http_settings.h"

// Where events go and how the client reaches it.
struct StatEndpoint {
  std::string host;   // host[:port], no scheme
  HttpSettings http;  // CA bundle and time limits of the event's client
};

// The profile's statistics host with DefaultHttpSettings(), unless a test
// replaced it (ScopedStatEndpointOverride). Thread-safe.
StatEndpoint DefaultStatEndpoint();

// Test hook: while it lives, events sent through the plain SendStatEvent
// go to `endpoint`; what was there before comes back when it goes. Scopes
// nest; make and end one on the same thread.
class ScopedStatEndpointOverride {
 public:
  explicit ScopedStatEndpointOverride(const StatEndpoint& endpoint);
  ~ScopedStatEndpointOverride();
  ScopedStatEndpointOverride(const ScopedStatEndpointOverride&) = delete;
  ScopedStatEndpointOverride& operator=(const ScopedStatEndpointOverride&) = delete;

 private:
  std::optional<StatEndpoint> previous_;
};

// Sends the event `node` with parent step `father_node` (may be empty),
// application id `app_id` and source tag `pos`; machine id, version and
// second source tag come from `ctx`. All texts NUL-terminated, not null.
void SendStatEvent(const InstallContext& ctx, const char* app_id, const char* node,
                   const char* father_node, const char* pos);
void SendStatEvent(const StatEndpoint& endpoint, const InstallContext& ctx, const char* app_id,
                   const char* node, const char* father_node, const char* pos);

// The signature: Md5Hex of application id, machine id, event name, time
// text and signing text, concatenated in that order.
std::string StatSignature(const std::string& app_id, const std::string& machine_id,
                          const std::string& node, const std::string& time_text,
                          const std::string& sign_text);

// The complete request URL of an event composed at `unix_seconds`, signed
// with `sign_text`. Ordinary values go in unchanged; only what could cut or
// reshape the request is escaped (see stat_query.h).
std::string ComposeStatUrl(const std::string& host, const InstallContext& ctx,
                           const char* app_id, const char* node, const char* father_node,
                           const char* pos, long long unix_seconds, const std::string& sign_text);
