#include "net/stat_event.h"

#include <ctime>
#include <mutex>
#include <optional>
#include <utility>

#include "app/profile.h"
#include "net/http_client.h"
#include "net/md5.h"
#include "net/stat_query.h"
#include "sys/text.h"

namespace {

std::mutex& EndpointLock() {
  static std::mutex lock;
  return lock;
}

std::optional<StatEndpoint>& EndpointOverride() {
  static std::optional<StatEndpoint> value;
  return value;
}

}  // namespace

StatEndpoint DefaultStatEndpoint() {
  {
    std::lock_guard<std::mutex> hold(EndpointLock());
    if (EndpointOverride()) return *EndpointOverride();
  }
  return StatEndpoint{kStatHost, DefaultHttpSettings()};
}

ScopedStatEndpointOverride::ScopedStatEndpointOverride(const StatEndpoint& endpoint) {
  std::lock_guard<std::mutex> hold(EndpointLock());
  previous_ = std::exchange(EndpointOverride(), endpoint);
}

ScopedStatEndpointOverride::~ScopedStatEndpointOverride() {
  std::lock_guard<std::mutex> hold(EndpointLock());
  EndpointOverride() = std::move(previous_);
}

std::string StatSignature(const std::string& app_id, const std::string& machine_id,
                          const std::string& node, const std::string& time_text,
                          const std::string& sign_text) {
  return Md5Hex(app_id + machine_id + node + time_text + sign_text);
}

std::string ComposeStatUrl(const std::string& host, const InstallContext& ctx,
                           const char* app_id, const char* node, const char* father_node,
                           const char* pos, long long unix_seconds, const std::string& sign_text) {
  // The signature and the "time" field share this text, so they cannot differ.
  std::string time_text = FormatText("%lld", unix_seconds);
  std::string sign = StatSignature(app_id, ctx.machineId, node, time_text, sign_text);
  const std::string bdvid = ctx.bdvid.empty() ? std::string("empty") : ctx.bdvid;
  const std::pair<const char*, std::string> fields[] = {
      {"appid", app_id}, {"mac", ctx.machineId}, {"appver", ctx.appVer},
      {"fathernode", father_node}, {"node", node}, {"time", time_text},
      {"pos", pos}, {"sign", sign}, {"bdvid", bdvid}};
  std::string json = "{";
  for (const auto& [key, value] : fields) {
    // Size 1 is the opening brace alone: no comma before the first field.
    if (json.size() > 1) json += ",";
    json += "\"";
    json += key;
    json += "\":\"" + EscapeJsonValue(value) + "\"";
  }
  json += "}";
  // Escaping comes last, over the whole JSON: a value a&b arrives here unchanged and leaves as
  // a%26b.
  return "https://" + host + "/api/count/flow?data=" + EscapeQueryText(json);
}

void SendStatEvent(const StatEndpoint& endpoint, const InstallContext& ctx, const char* app_id,
                   const char* node, const char* father_node, const char* pos) {
  std::string url = ComposeStatUrl(endpoint.host, ctx, app_id, node, father_node, pos,
                                   static_cast<long long>(std::time(nullptr)), kSignText);
  HttpClient client(endpoint.http);
  client.InitLibCurl();  // without a handle the Get below fails harmlessly
  std::string response;
  int status = client.Get(url, response, std::wstring());
  // The event's name and the outcome; the request itself (signature
  // included, never the signing text) is in the transfer trace.
  std::string outcome = status >= 100 ? FormatText("HTTP %d", status) : "no answer: " + response;
  LogLine(endpoint.http.trace,
          FormatText("event \"%s\" (after \"%s\"): %s", node, father_node, outcome.c_str()));
}

void SendStatEvent(const InstallContext& ctx, const char* app_id, const char* node,
                   const char* father_node, const char* pos) {
  SendStatEvent(DefaultStatEndpoint(), ctx, app_id, node, father_node, pos);
}
