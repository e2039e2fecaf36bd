// The program's side of the window toolkit: opens the skin package carried
// in the executable and starts the toolkit on it, with the theme
// "themes\default" and the language folder "lang\zh_CN".
//
// Thread: UI thread. Ownership: owns the Toolkit; the platform must outlive
// the session, and every window must be gone before Stop.
#pragma once

#include <memory>
#include <string>

#include "toolkit/core/platform.h"
#include "toolkit/core/toolkit.h"

class SkinSession {
 public:
  explicit SkinSession(tk::Platform& platform);
  ~SkinSession();
  SkinSession(const SkinSession&) = delete;
  SkinSession& operator=(const SkinSession&) = delete;

  // Opens the package and reads the global file. A missing or broken
  // package is not fatal here: windows then fail to load their layouts.
  void Start();
  // Closes the package and forgets images, fonts and colours.
  void Stop();

  tk::Toolkit& toolkit() { return *toolkit_; }

  // Why the last window that could not load its layout failed (the
  // toolkit's text, such as "Failed to load xml file <path>"); empty when
  // none failed. The session keeps these to itself rather than showing the
  // platform's error box: the program logs them and ends with its own
  // exit code.
  const std::wstring& LoadFailure() const { return failures_.last; }

 private:
  struct Failures : tk::ErrorReporter {
    void ReportError(const std::wstring& title, const std::wstring& text) override { last = text; }
    std::wstring last;
  };
  static tk::ToolkitServices WithFailures(tk::ToolkitServices services, Failures* failures);

  Failures failures_;  // before toolkit_, which reports into it
  std::unique_ptr<tk::Toolkit> toolkit_;
};
