// Shortcuts on Windows: shell link files made through the shell link object.
#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <shlobj.h>

#include "install/registration/scoped_ole_win.h"
#include "install/registration/shortcuts.h"
#include "product/profile.h"

const wchar_t kShortcutExtension[] = L".lnk";

namespace {


// Releases a COM interface when it goes out of scope.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  void** out() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

}  // namespace

ShortcutNaming PlatformShortcutNaming() {
  return {kDisplayName, kDisplayName, L"\u5378\u8f7d"};  // 卸载
}

bool InstallProductIcon() { return false; }

std::vector<std::wstring> ProductIconPaths() { return {}; }

void CreateShortcut(const ShortcutSpec& spec) {
  const std::wstring& target = spec.target;
  const std::wstring& shortcut = spec.file;
  DeleteFileW(shortcut.c_str());  // an older shortcut is replaced
  ScopedOle ole;
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              link.out()))) {
    return;
  }
  link->SetPath(target.c_str());
  std::size_t slash = target.rfind(L'\\');
  std::wstring folder = slash == std::wstring::npos ? target : target.substr(0, slash);
  link->SetWorkingDirectory(folder.c_str());
  ComPtr<IPersistFile> file;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.out()))) {
    file->Save(shortcut.c_str(), TRUE);
  }
}
