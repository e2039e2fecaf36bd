// Test doubles for the toolkit core: a measurer with predictable widths, a
// decoder that only reads PNG sizes, skin files from the source tree, and a
// window host that records what it was asked and runs timers on a manual
// clock.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/core/backend.h"
#include "toolkit/core/draw_ops.h"
#include "toolkit/core/skin_file_source.h"
#include "toolkit/core/toolkit.h"
#include "toolkit/core/window.h"
#include "toolkit/core/window_host.h"

namespace tktest {

// ASCII characters are size/2 wide, every other character size wide; a
// line is size + 4 high.
class FakeMeasurer : public tk::TextMeasurer {
 public:
  tk::Size MeasureLine(const std::wstring& text, const tk::FontSpec& font) override;
};

// Reads width and height from a PNG header; the pixels stay transparent.
class PngSizeDecoder : public tk::ImageDecoder {
 public:
  std::shared_ptr<const tk::DecodedImage> Decode(const std::string& bytes) override;
};

// Skin files from a folder (the source tree's resources/).
class FolderSkinSource : public tk::SkinFileSource {
 public:
  explicit FolderSkinSource(std::string folder) : folder_(std::move(folder)) {}
  std::optional<std::string> ReadFile(const std::string& path) const override;

 private:
  std::string folder_;
};

// Skin files from memory, for layouts written by a test.
class MemorySkinSource : public tk::SkinFileSource {
 public:
  std::map<std::string, std::string> files;  // normalised path -> bytes
  std::optional<std::string> ReadFile(const std::string& path) const override;
};

class RecordingErrors : public tk::ErrorReporter {
 public:
  void ReportError(const std::wstring& title, const std::wstring& text) override {
    reports.push_back({title, text});
  }
  std::vector<std::pair<std::wstring, std::wstring>> reports;
};

// A manual clock: tasks run when the test advances time.
class ManualLoop {
 public:
  void Post(tk::Task task, int delayMs);
  void AdvanceBy(int ms);
  long long Now() const { return now_; }

 private:
  long long now_ = 0;
  unsigned long long sequence_ = 0;
  std::map<std::pair<long long, unsigned long long>, tk::Task> queue_;
};

class RecordingHost : public tk::WindowHost {
 public:
  // `synchronous_destroy`: Destroy delivers the final message before it
  // returns, as Win32 does, so the window (and this host) may be deleted
  // inside the call; otherwise the final message is posted, as GTK does.
  RecordingHost(tk::Window& window, ManualLoop& loop, bool synchronous_destroy = false)
      : window_(window), loop_(loop), synchronousDestroy_(synchronous_destroy) {}
  void Invalidate(const tk::Rect&) override { ++invalidations; }
  void SetCursor(tk::CursorType c) override { cursor = c; }
  void ShowToolTip(const std::wstring& text, const tk::Rect&) override { toolTip = text; }
  void BeginMoveDrag(tk::Point) override { ++moveDrags; }
  void Show(bool show, bool) override { shown = show; }
  void Enable(bool enable) override { enabled = enable; }
  bool IsEnabled() const override { return enabled; }
  void Focus() override { ++focusRequests; }
  void SetBounds(const tk::Rect& r) override {
    bounds = r;
    window_.OnResized({r.Width(), r.Height()});
  }
  tk::Rect Bounds() const override { return bounds; }
  bool IsMinimized() const override { return false; }
  tk::Rect WorkArea() const override { return {0, 0, 1920, 1040}; }
  void SetTitle(const std::wstring& t) override { title = t; }
  void SetIcon(int id) override { iconId = id; }
  void SendSystemCommand(tk::SystemCommand c) override { commands.push_back(c); }
  void PostDelayed(tk::Task task, int delayMs) override { loop_.Post(std::move(task), delayMs); }
  void Destroy() override;

  tk::Rect bounds;
  bool enabled = true, shown = false, destroyed = false;
  int invalidations = 0, moveDrags = 0, focusRequests = 0, iconId = 0;
  tk::CursorType cursor = tk::CursorType::kArrow;
  std::wstring toolTip, title;
  std::vector<tk::SystemCommand> commands;

 private:
  tk::Window& window_;
  ManualLoop& loop_;
  bool synchronousDestroy_;
};

class RecordingHostFactory : public tk::WindowHostFactory {
 public:
  explicit RecordingHostFactory(ManualLoop& loop) : loop_(loop) {}
  std::unique_ptr<tk::WindowHost> CreateHost(tk::Window& window, tk::Window*,
                                             const tk::WindowCreateParams& params) override;
  // Hosts made from now on destroy synchronously (see RecordingHost).
  bool synchronousDestroy = false;

 private:
  ManualLoop& loop_;
};

inline RecordingHost* HostOf(const tk::Window& w) { return static_cast<RecordingHost*>(w.Host()); }

// The source tree's resources/ folder (INSTALLER_SOURCE_DIR), or empty.
std::string ResourcesFolder();

// A started toolkit with the fakes above, reading skin files from `source`.
struct TestToolkit {
  explicit TestToolkit(std::unique_ptr<tk::SkinFileSource> source, bool fade = true);
  FakeMeasurer measurer;
  PngSizeDecoder decoder;
  RecordingErrors errors;
  ManualLoop loop;
  RecordingHostFactory hosts{loop};
  std::unique_ptr<tk::Toolkit> toolkit;
  bool started = false;
};

// A window for any skin folder and layout file.
class TestWindow : public tk::Window {
 public:
  TestWindow(std::wstring folder, std::wstring file, bool* deleted = nullptr)
      : folder_(std::move(folder)), file_(std::move(file)), deleted_(deleted) {}
  ~TestWindow() override {
    if (deleted_) *deleted_ = true;
  }
  std::wstring WindowClassName() const override { return L"test"; }
  std::wstring SkinFolder() const override { return folder_; }
  std::wstring SkinFile() const override { return file_; }
  void OnWindowInit() override { ++initCalls; }
  bool HandleWindowMessage(const tk::WindowMessage& m, std::intptr_t& result) override {
    messages.push_back(m);
    if (m.code == tk::kCloseMessage && keepOnClose) return true;
    return false;
  }
  int initCalls = 0;
  bool keepOnClose = false;
  std::vector<tk::WindowMessage> messages;

 private:
  std::wstring folder_, file_;
  bool* deleted_;
};

// Draw-list queries.
std::vector<tk::ImageOp> ImagesIn(const tk::DrawList& ops);
std::vector<tk::TextOp> TextsIn(const tk::DrawList& ops);
// The text op whose text is `text`, or an op with empty text.
tk::TextOp FindText(const tk::DrawList& ops, const std::wstring& text);

}  // namespace tktest
