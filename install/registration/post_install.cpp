#include "install/registration/post_install.h"

#include "product/profile.h"
#include "sys/files.h"
#include "sys/text.h"

PostInstallProfile PostInstallProfile::FromProductProfile() {
  PostInstallProfile p;
  p.shellToolExe = kShellToolExe;
  p.menuDll = kMenuDll;
  p.menuDll64 = kMenuDll64;
  p.postSetupExe = kPostSetupExe;
  p.postSetupArgs = kPostSetupArgs;
  p.registerDlls = kRegisterDlls;
  p.registerDlls64 = kRegisterDlls64;
  p.registerDllsAlways = kRegisterDllsAlways;
  return p;
}

ProcessActions ProcessActions::Real() {
  ProcessActions actions;
  actions.open = ShellOpen;
  actions.registerServer = RegisterServerSilently;
  return actions;
}

std::vector<std::wstring> SplitList(const std::wstring& text, const std::wstring& separators) {
  std::vector<std::wstring> pieces;
  std::wstring piece;
  for (wchar_t c : text) {
    if (separators.find(c) != std::wstring::npos) {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

void RunPostInstallActions(const InstallContext& context, const PostInstallProfile& profile,
                           const ProcessActions& actions) {
  const std::wstring& dir = context.installDir;
  if (!profile.shellToolExe.empty()) {
    std::wstring tool = dir + profile.shellToolExe;
    if (PathExists(tool)) {
      actions.open(tool, L"relatefile", true);
      // The companion parses "regdll=" itself, so the path stays unquoted.
      const std::wstring& menu = context.osBits == 32 ? profile.menuDll : profile.menuDll64;
      actions.open(tool, L"regdll=" + dir + menu, false);
    }
  }
  if (!profile.postSetupExe.empty()) {
    actions.open(dir + profile.postSetupExe, profile.postSetupArgs, false);
  }
  if (!profile.registerDlls.empty()) {
    std::wstring list = profile.registerDlls;
    if (!profile.registerDlls64.empty() && context.osBits != 32) list = profile.registerDlls64;
    for (const std::wstring& dll : SplitList(list, L"|")) actions.registerServer(dir + dll);
  }
  if (!profile.registerDllsAlways.empty()) {
    for (const std::wstring& dll : SplitList(profile.registerDllsAlways, L"|")) {
      actions.registerServer(dir + dll);
    }
  }
}

void RunPostInstallActions(const InstallContext& context) {
  RunPostInstallActions(context, PostInstallProfile::FromProductProfile(), ProcessActions::Real());
}
