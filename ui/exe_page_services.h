// Everything the installer window asks of the rest of the program, as one
// record of values and functions replaceable for tests.
// ExePageServices::Real() (exe_page_services.cpp) gives the installer's own.
//
// Thread: the window calls every function on the UI thread, except
// sendStat, which may run on any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/install_context.h"
#include "install/install_job.h"
#include "toolkit/base/task.h"

namespace tk {
class Platform;
class Window;
}  // namespace tk

// What identifies this installation, read once before the window opens.
struct IdentityInputs {
  std::string machineId;       // the per-user machine id (made on first use)
  int osBits = 32;             // 64 or 32
  std::wstring ownFileName;    // the installer's file name, source tags included
  std::string osName;          // "winXP" .. "win11", "linux"
  std::string ownFileVersion;  // 'a.b.c.d'
  std::wstring localAppData;   // the base of the default install folder

  // The real values; makes the machine id when there is none yet.
  static IdentityInputs Query();
};

struct ExePageServices {
  IdentityInputs identity;
  // Sends one funnel event synchronously; may be called on any thread.
  std::function<void(const InstallContext&, const char* node, const char* fatherNode)> sendStat;
  // Runs `task` on a thread of its own after `delayMs`; for the first event.
  std::function<void(tk::Task task, int delayMs)> runDetached;
  std::function<bool(const std::wstring&)> createDirectoryTree;
  // Posts the install job to the worker thread.
  std::function<void(const InstallContext&, std::shared_ptr<InstallReportSink>)> postInstallJob;
  std::function<void(tk::Task)> postToUi;
  std::function<void(tk::Task, int delayMs)> postToUiDelayed;
  std::function<void()> quitUiLoop;
  std::function<bool(const std::wstring& program, const std::wstring& folder)> launch;
  std::function<std::optional<std::wstring>(tk::Window* owner, const std::wstring& title)> pickFolder;
  std::function<void(const std::wstring& folder)> setCurrentDirectory;
  std::function<std::string()> licenseText;  // UTF-8
  std::function<std::wstring(const std::wstring& installDir)> freeSpaceText;

  // The folder picker comes from the window backend.
  static ExePageServices Real(tk::Platform* platform);
};
