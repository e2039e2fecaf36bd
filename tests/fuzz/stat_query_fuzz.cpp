// The statistics request URL for any identity values: the query never
// carries a byte that would cut or reshape it, and once percent-decoded and
// read as code page 936 text it is one JSON object whose nine keys come in
// their order and whose string values read back as the values given.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "product/install_context.h"
#include "stats/stat_event.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      FUZZ_CHECK(i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0);
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool IsCp936Pair(unsigned char lead, unsigned char trail) {
  return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

// Reads a JSON string at `at` (just past its opening quote) the way the
// endpoint does, a code page 936 character at a time; the escapes the
// composer uses, and no raw control byte or quotation mark inside.
std::string ReadJsonString(const std::string& json, std::size_t* at) {
  std::string out;
  while (true) {
    FUZZ_CHECK(*at < json.size());
    char c = json[(*at)++];
    FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    if (*at < json.size() && IsCp936Pair(c, json[*at])) {
      out += c;
      out += json[(*at)++];
      continue;
    }
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    FUZZ_CHECK(*at < json.size());
    char e = json[(*at)++];
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      case 'u': {
        FUZZ_CHECK(*at + 4 <= json.size() && json.compare(*at, 2, "00") == 0);
        out += static_cast<char>(HexDigit(json[*at + 2]) * 16 + HexDigit(json[*at + 3]));
        *at += 4;
        break;
      }
      default: FUZZ_CHECK(false);
    }
  }
}

void Expect(const std::string& json, std::size_t* at, const std::string& text) {
  FUZZ_CHECK(json.compare(*at, text.size(), text) == 0);
  *at += text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  InstallContext ctx;
  ctx.machineId = input.ConsumeRandomLengthString(64);
  ctx.appVer = input.ConsumeRandomLengthString(64);
  ctx.bdvid = input.ConsumeRandomLengthString(64);
  std::string app_id = input.ConsumeRandomLengthString(32);
  std::string node = input.ConsumeRandomLengthString(32);
  std::string father = input.ConsumeRandomLengthString(32);
  std::string pos = input.ConsumeRandomLengthString(64);
  long long seconds = input.ConsumeIntegral<long long>();
  std::string sign_text = input.ConsumeRemainingBytesAsString();
  // The composer takes C strings: values end at their first NUL.
  for (std::string* s : {&app_id, &node, &father, &pos}) s->resize(std::string(s->c_str()).size());

  std::string url = ComposeStatUrl("stat.example", ctx, app_id.c_str(), node.c_str(),
                                   father.c_str(), pos.c_str(), seconds, sign_text);
  const std::string head = "https://stat.example/api/count/flow?data=";
  FUZZ_CHECK(url.compare(0, head.size(), head) == 0);
  std::string query = url.substr(head.size());
  for (unsigned char c : query) {
    FUZZ_CHECK(c > 0x20 && c != 0x7f && c != '#' && c != '&' && c != '+');
  }
  std::string json = PercentDecode(query);
  std::string bdvid = ctx.bdvid.empty() ? "empty" : ctx.bdvid;
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"appid", app_id}, {"mac", ctx.machineId}, {"appver", ctx.appVer},
      {"fathernode", father}, {"node", node}, {"time", std::to_string(seconds)},
      {"pos", pos}, {"sign", ""}, {"bdvid", bdvid}};
  std::size_t at = 0;
  Expect(json, &at, "{");
  for (std::size_t i = 0; i < fields.size(); ++i) {
    Expect(json, &at, (i ? ",\"" : "\"") + fields[i].first + "\":\"");
    std::string value = ReadJsonString(json, &at);
    if (fields[i].first == "sign") {
      FUZZ_CHECK(value.size() == 32);
    } else {
      // Equal, but for first bytes that start no character, which may come
      // back as '?'.
      const std::string& given = fields[i].second;
      FUZZ_CHECK(value.size() == given.size());
      for (std::size_t k = 0; k < value.size(); ++k) {
        auto g = static_cast<unsigned char>(given[k]);
        FUZZ_CHECK(value[k] == given[k] || (value[k] == '?' && g >= 0x81 && g <= 0xFE));
      }
    }
  }
  Expect(json, &at, "}");
  FUZZ_CHECK(at == json.size());
  return 0;
}
