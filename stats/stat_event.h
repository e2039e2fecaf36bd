// Funnel events for the statistics endpoint: one signed HTTPS GET per
// event, "https://<host>/api/count/flow?data=<JSON of nine keys>". What an
// event's request is made of; StatSender (stat_sender.h) sends them.
//
// Thread: any; nothing here keeps state.
#pragma once

#include <string>

#include "net/http_settings.h"
#include "product/install_context.h"

// Where events go and how the client reaches it.
struct StatEndpoint {
  std::string host;   // host[:port], no scheme
  HttpSettings http;  // CA bundle and time limits of the event's client
};

// The profile's statistics host with DefaultHttpSettings(). Thread-safe.
StatEndpoint DefaultStatEndpoint();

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
