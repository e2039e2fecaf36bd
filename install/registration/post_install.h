// The post-install actions a product profile may ask for (companion
// program, further program, silent DLL registration) and the start of the
// product as the desktop user. Nothing here is waited for or reported.
// The actions run with the rights of the process doing the install, which
// an elevated start hands to the desktop user's (app/process_model.h): an
// action that needs administrator rights fails, and nothing elevates
// again for it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "product/install_context.h"

// The profile values the actions are driven by; an empty one switches its
// action off.
struct PostInstallProfile {
  std::wstring shellToolExe, menuDll, menuDll64;
  std::wstring postSetupExe, postSetupArgs;
  std::wstring registerDlls, registerDlls64, registerDllsAlways;
  static PostInstallProfile FromProductProfile();
};

// How the actions start programs; the defaults are the real ones below.
struct ProcessActions {
  std::function<void(const std::wstring& file, const std::wstring& parameters, bool hidden)> open;
  std::function<void(const std::wstring& dll)> registerServer;
  static ProcessActions Real();
};

// Splits `text` at every character of `separators`, dropping empty pieces.
std::vector<std::wstring> SplitList(const std::wstring& text, const std::wstring& separators);

// In order: the companion program ("relatefile" hidden, then "regdll="
// followed by installDir and the menu DLL for the OS width; only when the
// program exists), the further program with its parameters, the DLL list
// for the OS width, the list for every OS.
void RunPostInstallActions(const InstallContext& context, const PostInstallProfile& profile,
                           const ProcessActions& actions);
void RunPostInstallActions(const InstallContext& context);

// ---- Platform operations (post_install_win.cpp / post_install_posix.cpp).

// Opens `file` with `parameters`, not waited for. Windows: ShellExecuteExW
// with the parameters as given. Linux: posix_spawn, no shell; the
// parameters are split at blanks outside double quotes into arguments.
void ShellOpen(const std::wstring& file, const std::wstring& parameters, bool hidden);

// Windows: regsvr32 of the system folder with " /s " and the quoted DLL
// path, hidden, not waited for. Linux: nothing (no DLL registration).
void RegisterServerSilently(const std::wstring& dll);

// Starts `program` with no arguments in `folder`, as the user who owns the
// desktop, never elevated, and does not wait for it. Windows: the shell's
// access token (StartWithShellToken, sys/elevation.h); on XP a plain start; when the
// shell or the call is missing the product is not started (there is no
// fallback that would start it elevated). Linux: the installer already
// runs as the desktop user (root is dropped at entry): a detached
// posix_spawn in its own session. True when a process was started.
bool LaunchAsDesktopUser(const std::wstring& program, const std::wstring& folder);
