// The program's side of the window toolkit: opens the skin package carried
// in the executable and starts the toolkit on it, with the theme
// "themes\default" and the language folder "lang\zh_CN".
//
// Thread: UI thread. Ownership: owns the Toolkit; the platform must outlive
// the session, and every window must be gone before Stop.
#pragma once

#include <memory>

#include "toolkit/core/platform.h"
#include "toolkit/core/toolkit.h"

class SkinSession {
 public:
  explicit SkinSession(tk::Platform& platform);
  ~SkinSession();
  SkinSession(const SkinSession&) = delete;
  SkinSession& operator=(const SkinSession&) = delete;

  // Opens the package and reads the global file. A missing or broken
  // package is not fatal here: windows then fail to load their layouts,
  // which the toolkit reports.
  void Start();
  // Closes the package and forgets images, fonts and colours.
  void Stop();

  tk::Toolkit& toolkit() { return *toolkit_; }

 private:
  std::unique_ptr<tk::Toolkit> toolkit_;
};
