// The user's Internet settings: the connection settings record that
// WinHTTP's current-user query reads.
#include <windows.h>

#include <cstdint>

#include "tests/net/system_proxy_settings.h"

namespace {

constexpr wchar_t kConnections[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr wchar_t kValue[] = L"DefaultConnectionSettings";
constexpr std::uint32_t kVersion = 0x46;
// Bits of the record's flags word, combined in Set: a manual proxy alone gives 1 | 2 = 3, a manual
// proxy together with a PAC URL 1 | 2 | 4 = 7.
constexpr std::uint32_t kDirect = 1, kManual = 2, kScript = 4;

// Copies the four bytes as they lie in memory, which on Windows means the low byte first.
void AppendWord(std::string& record, std::uint32_t value) {
  record.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The byte count goes first and no terminator follows: "proxy:80" takes 4 + 8 = 12 bytes, an empty
// text just a zero word.
void AppendText(std::string& record, const std::string& text) {
  AppendWord(record, static_cast<std::uint32_t>(text.size()));
  record += text;
}

// RegCreateKeyExW opens the key if it exists and creates it otherwise, so a user without the key
// can be given settings too.
bool Write(const std::string& record) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  LONG result = RegSetValueExW(key, kValue, 0, REG_BINARY,
                               reinterpret_cast<const BYTE*>(record.data()),
                               static_cast<DWORD>(record.size()));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

}  // namespace

ScopedSystemProxy::ScopedSystemProxy() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kConnections, 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  DWORD size = 0;
  // Called without a buffer, the query yields only the size. The second call fills saved_, and its
  // success decides whether the destructor writes the record back or deletes the value.
  if (RegQueryValueExW(key, kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    saved_.resize(size);
    hadValue_ = RegQueryValueExW(key, kValue, nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&saved_[0]), &size) == ERROR_SUCCESS;
    saved_.resize(size);
  }
  RegCloseKey(key);
}

ScopedSystemProxy::~ScopedSystemProxy() {
  if (hadValue_) {
    Write(saved_);
    return;
  }
  // There was no record to put back, so the value is deleted rather than left empty. The key
  // itself stays, even if Write created it.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kConnections, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, kValue);
    RegCloseKey(key);
  }
}

std::string ScopedSystemProxy::Unavailable() { return {}; }

bool ScopedSystemProxy::Set(const SystemProxySetting& setting) {
  std::uint32_t flags = kDirect;
  if (!setting.manual.empty()) flags |= kManual;
  if (!setting.pacUrl.empty()) flags |= kScript;
  // No auto-detection: it would look for a script on the real network.
  std::string record;
  AppendWord(record, kVersion);
  AppendWord(record, 1);  // change counter
  AppendWord(record, flags);
  AppendText(record, setting.manual);
  AppendText(record, setting.bypass);
  AppendText(record, setting.pacUrl);
  record.append(32, '\0');
  return Write(record);
}
