// The Linux platform: GTK 3 on X11 (or whatever GDK backend the display
// offers), Cairo painting, Pango text in absolute pixels, PNG decoding with
// Cairo, GTK dialogs for errors and folders. CreatePlatform (platform.h)
// returns one of these.
//
// Thread: the UI thread, which must be the thread that calls Initialize;
// Initialize runs before any other thread starts (it sets an environment
// variable for the length of GTK's start).
// Ownership: the services live in the platform object and stay valid until
// Shutdown or destruction, whichever comes first.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "toolkit/core/platform.h"
#include "toolkit/gtk/gobject_ptr.h"

namespace tk {

class CairoImageDecoder;
class GtkErrorReporter;
class GtkWindowHostFactory;
class PangoTextMeasurer;

class GtkPlatform : public Platform {
 public:
  GtkPlatform();
  ~GtkPlatform() override;

  // Turns GDK scaling off and starts GTK. Without a display it writes
  // "no display" to standard error and returns false.
  bool Initialize() override;
  ToolkitServices Services() override;
  std::unique_ptr<MessageLoop> CreateUiLoop() override;
  std::optional<std::wstring> PickFolder(Window* owner, const std::wstring& title) override;
  void Shutdown() override;

 private:
  bool initialized_ = false;
  GObjectPtr<GdkPixbuf> icon_;
  std::unique_ptr<GtkWindowHostFactory> hosts_;
  std::unique_ptr<PangoTextMeasurer> measurer_;
  std::unique_ptr<CairoImageDecoder> decoder_;
  std::unique_ptr<GtkErrorReporter> errors_;
};

}  // namespace tk
