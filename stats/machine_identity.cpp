#include "stats/machine_identity.h"

#include <chrono>
#include <vector>

#include "net/md5.h"
#include "product/profile.h"
#include "sys/os.h"
#include "sys/registry.h"
#include "sys/text.h"

std::string LoadOrCreateMachineId() {
  std::string id = ReadRegistryText(RegistryHive::kCurrentUser, kMakerKey, "mn");
  if (!id.empty()) return id;
  std::string time_text = LocalTimeText();
  std::string guid = NewGuidText();
  // Printed signed on purpose: after 2^31 ms of uptime the count is
  // negative, as the id of earlier installers was made.
  int ticks = static_cast<int>(TickCount32());
  id = Md5Hex(FormatText("%s%s%d", guid.c_str(), time_text.c_str(), ticks));
  WriteRegistryText(RegistryHive::kCurrentUser, kMakerKey, "mn", id);
  return id;
}

std::string NewGuidText() {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t d[8] = {};
  if (!NewGuidBytes(data1, data2, data3, d)) return {};
  return FormatText("{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                    static_cast<unsigned>(data1), static_cast<unsigned>(data2),
                    static_cast<unsigned>(data3), d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}

std::string LocalTimeTextOf(const std::tm& local, int millis) {
  return FormatText("%d-%02d-%02d %02d:%02d:%02d %03d", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
}

std::string LocalTimeText() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  long long millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  long long seconds = millis / 1000;
  std::tm local{};
  if (!ToLocalTime(static_cast<std::time_t>(seconds), local)) return {};
  return LocalTimeTextOf(local, static_cast<int>(millis - seconds * 1000));
}

std::string InstallerNameTokenOf(const std::wstring& file_name, int piece) {
  std::wstring name = file_name.substr(0, file_name.rfind(L'.'));
  LowerAsciiInPlace(name);
  std::vector<std::wstring> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t underscore = name.find(L'_', start);
    if (underscore == std::wstring::npos) {
      // The text after the last '_' counts only when it is not empty.
      if (start == 0 || start < name.size()) pieces.push_back(name.substr(start));
      break;
    }
    pieces.push_back(name.substr(start, underscore - start));
    start = underscore + 1;
  }
  if (piece < 0 || static_cast<std::size_t>(piece) >= pieces.size()) return "empty";
  return WideToCp936(pieces[piece]);
}

std::string InstallerNameToken(int piece) {
  return InstallerNameTokenOf(QueryOwnFileName(), piece);
}
