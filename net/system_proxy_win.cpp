// The current user's Internet settings through WinHTTP. winhttp.dll is
// loaded by its full path in the system folder, so no copy planted next to
// the installer or in the current folder is ever taken, and its functions
// are looked up at run time.
#include "net/system_proxy.h"

// libcurl's header (through proxy_route.h) brings winsock2.h, which must
// come before windows.h.
#include "net/proxy_route.h"

#include <windows.h>
#include <winhttp.h>

#include <string>

#include "sys/text.h"

namespace {

class WinHttpLibrary {
 public:
  WinHttpLibrary() {
    wchar_t folder[MAX_PATH];
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    std::wstring path = std::wstring(folder, length) + L"\\winhttp.dll";
    module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module_) return;
    getIeConfig_ = LookUp<decltype(&WinHttpGetIEProxyConfigForCurrentUser)>(
        "WinHttpGetIEProxyConfigForCurrentUser");
    open_ = LookUp<decltype(&WinHttpOpen)>("WinHttpOpen");
    getProxyForUrl_ = LookUp<decltype(&WinHttpGetProxyForUrl)>("WinHttpGetProxyForUrl");
    closeHandle_ = LookUp<decltype(&WinHttpCloseHandle)>("WinHttpCloseHandle");
  }
  ~WinHttpLibrary() {
    if (module_) FreeLibrary(module_);
  }
  WinHttpLibrary(const WinHttpLibrary&) = delete;
  WinHttpLibrary& operator=(const WinHttpLibrary&) = delete;

  bool usable() const { return getIeConfig_ && open_ && getProxyForUrl_ && closeHandle_; }

  decltype(&WinHttpGetIEProxyConfigForCurrentUser) getIeConfig_ = nullptr;
  decltype(&WinHttpOpen) open_ = nullptr;
  decltype(&WinHttpGetProxyForUrl) getProxyForUrl_ = nullptr;
  decltype(&WinHttpCloseHandle) closeHandle_ = nullptr;

 private:
  template <typename Fn>
  Fn LookUp(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

  HMODULE module_ = nullptr;
};

// WinHTTP hands out its strings with GlobalAlloc.
class GlobalText {
 public:
  explicit GlobalText(LPWSTR text) : text_(text) {}
  ~GlobalText() {
    if (text_) GlobalFree(text_);
  }
  GlobalText(const GlobalText&) = delete;
  GlobalText& operator=(const GlobalText&) = delete;
  std::string Utf8() const { return text_ ? WideToUtf8(text_) : std::string(); }
  bool empty() const { return !text_ || !*text_; }

 private:
  LPWSTR text_;
};

class Session {
 public:
  explicit Session(const WinHttpLibrary& winhttp)
      : winhttp_(winhttp),
        handle_(winhttp.open_(L"Mozilla/5.0", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0)) {}
  ~Session() {
    if (handle_) winhttp_.closeHandle_(handle_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  HINTERNET get() const { return handle_; }

 private:
  const WinHttpLibrary& winhttp_;
  HINTERNET handle_;
};

enum class ScriptAnswer { kNone, kDirect, kProxy };

// Runs the PAC script that `options` names for `url`. kNone when there is
// no script or it could not be fetched or run.
ScriptAnswer AskScript(const WinHttpLibrary& winhttp, const std::wstring& url,
                       WINHTTP_AUTOPROXY_OPTIONS options, const std::string& utf8_url,
                       std::string& proxy) {
  Session session(winhttp);
  if (!session.get()) return ScriptAnswer::kNone;
  // The script's server may itself ask for the user's Windows logon.
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!winhttp.getProxyForUrl_(session.get(), url.c_str(), &options, &info)) {
    return ScriptAnswer::kNone;
  }
  GlobalText list(info.lpszProxy);
  GlobalText bypass(info.lpszProxyBypass);
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || list.empty()) {
    return ScriptAnswer::kDirect;
  }
  proxy = ProxyFromManualSetting(utf8_url, list.Utf8(), bypass.Utf8());
  return ScriptAnswer::kProxy;
}

}  // namespace

std::string FindSystemProxy(const std::string& url) {
  WinHttpLibrary winhttp;
  if (!winhttp.usable()) return {};
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!winhttp.getIeConfig_(&config)) return {};
  GlobalText script_url(config.lpszAutoConfigUrl);
  GlobalText manual(config.lpszProxy);
  GlobalText bypass(config.lpszProxyBypass);
  std::wstring wide_url = Utf8ToWide(url);
  std::string proxy;

  // A configured script first: it is what the user set up, and asking it
  // costs one local request, while auto-detection may wait for DHCP and
  // DNS answers on networks that offer no script.
  if (!script_url.empty()) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = config.lpszAutoConfigUrl;
    ScriptAnswer answer = AskScript(winhttp, wide_url, options, url, proxy);
    if (answer != ScriptAnswer::kNone) return proxy;
  }
  if (config.fAutoDetect) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    ScriptAnswer answer = AskScript(winhttp, wide_url, options, url, proxy);
    if (answer != ScriptAnswer::kNone) return proxy;
  }
  if (manual.empty()) return {};
  return ProxyFromManualSetting(url, manual.Utf8(), bypass.Utf8());
}
