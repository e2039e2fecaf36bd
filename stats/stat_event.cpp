#include "stats/stat_event.h"

#include <utility>

#include "net/md5.h"
#include "product/profile.h"
#include "stats/stat_query.h"
#include "sys/text.h"

StatEndpoint DefaultStatEndpoint() { return StatEndpoint{kStatHost, DefaultHttpSettings()}; }

std::string StatSignature(const std::string& app_id, const std::string& machine_id,
                          const std::string& node, const std::string& time_text,
                          const std::string& sign_text) {
  return Md5Hex(app_id + machine_id + node + time_text + sign_text);
}

std::string ComposeStatUrl(const std::string& host, const InstallContext& ctx,
                           const char* app_id, const char* node, const char* father_node,
                           const char* pos, long long unix_seconds, const std::string& sign_text) {
  std::string time_text = FormatText("%lld", unix_seconds);
  std::string sign = StatSignature(app_id, ctx.machineId, node, time_text, sign_text);
  const std::string bdvid = ctx.bdvid.empty() ? std::string("empty") : ctx.bdvid;
  const std::pair<const char*, std::string> fields[] = {
      {"appid", app_id}, {"mac", ctx.machineId}, {"appver", ctx.appVer},
      {"fathernode", father_node}, {"node", node}, {"time", time_text},
      {"pos", pos}, {"sign", sign}, {"bdvid", bdvid}};
  std::string json = "{";
  for (const auto& [key, value] : fields) {
    if (json.size() > 1) json += ",";
    json += "\"";
    json += key;
    json += "\":\"" + EscapeJsonValue(value) + "\"";
  }
  json += "}";
  return "https://" + host + "/api/count/flow?data=" + EscapeQueryText(json);
}
