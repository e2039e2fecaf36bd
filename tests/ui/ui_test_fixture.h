// An installer window on the test toolkit (fake measurer, recording host,
// manual clock) with services that record what the window asked for. The
// hosts destroy windows synchronously, as Win32 does: a window is deleted
// inside its own destruction call.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/core/control.h"
#include "ui/exe_page_wnd.h"

struct RecordedEvent {
  std::string node, father;
  InstallContext context;
  int delayMs = 0;
};

struct PostedJob {
  InstallContext context;
  std::shared_ptr<InstallReportSink> sink;
  std::shared_ptr<const CancelFlag> cancel;
};

class ExePageFixture {
 public:
  ExePageFixture();
  ~ExePageFixture();

  // Creates the window (runs its initialisation).
  ExePageWnd* Open();
  tk::Control* Find(const std::wstring& name) const { return window->FindControl(name); }
  // A click on the control of that name, bubbling like a real one.
  void Click(const std::wstring& name);
  void Advance(int ms) { env.loop.AdvanceBy(ms); }
  tktest::RecordingHost* Host() const { return tktest::HostOf(*window); }
  // The popups currently open (windows other than the installer window).
  int OpenPopups() const;

  tktest::TestToolkit env;
  ExePageServices services;
  ExePageWnd* window = nullptr;
  bool windowDeleted = false;
  // What the services saw.
  std::vector<RecordedEvent> events;
  std::vector<PostedJob> jobs;
  std::vector<tk::Task> uiPosts;
  std::vector<std::pair<std::wstring, std::wstring>> launches;
  std::optional<std::wstring> pickResult;
  std::vector<std::wstring> currentDirectories;
  int quits = 0;
  // Services the window called after it had been deleted (a use after
  // free the synchronous destruction would turn into a crash).
  int callsAfterDelete = 0;
  int licenseLoads = 0;
  std::wstring fileName = L"Tazel_Setup_Ab12.exe";
  std::wstring localAppData;
};
