// The Windows backend as the program sees it (tk::CreatePlatform): GDI+,
// the fonts, the image decoder, message-box errors, layered window hosts,
// the Win32 UI loop and the folder chooser.
//
// Not DPI-aware: the process never declares DPI awareness, so a pixel of
// the skin is a pixel of the window on every display.
//
// Thread: UI thread (the thread that calls Initialize); the loop's posting
// calls from any thread. Ownership: owns the services it hands out; they
// stay valid until Shutdown, which must follow the last window.
#pragma once

#include <memory>
#include <string>

#include "toolkit/core/platform.h"

namespace tk::win {

// The face the skin's "system" stands for: "微软雅黑" from Windows Vista
// (6.0) on, "新宋体" before.
std::wstring SystemFontFace();

class GdiplusSession;
class FontCache;
class GdiplusTextMeasurer;
class GdiplusImageDecoder;
class MessageBoxErrorReporter;
class UiTaskQueue;
class WinWindowHostFactory;

class WinPlatform : public Platform {
 public:
  WinPlatform();
  ~WinPlatform() override;

  bool Initialize() override;
  ToolkitServices Services() override;
  std::unique_ptr<MessageLoop> CreateUiLoop() override;
  std::optional<std::wstring> PickFolder(Window* owner, const std::wstring& title) override;
  void Shutdown() override;

  // The face GDI+ really uses for `face` after any fallback (for tests and
  // diagnostics); empty before Initialize.
  std::wstring ResolvedFace(const std::wstring& face);

 private:
  std::unique_ptr<GdiplusSession> gdiplus_;
  std::unique_ptr<FontCache> fonts_;
  std::unique_ptr<GdiplusTextMeasurer> measurer_;
  std::unique_ptr<GdiplusImageDecoder> decoder_;
  std::unique_ptr<MessageBoxErrorReporter> errors_;
  std::shared_ptr<UiTaskQueue> tasks_;
  std::unique_ptr<WinWindowHostFactory> hosts_;
};

}  // namespace tk::win
