#include "toolkit/gtk/gtk_platform.h"

#include <cstdio>
#include <cstdlib>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "sys/resources.h"
#include "toolkit/gtk/gtk_dialogs.h"
#include "toolkit/gtk/gtk_ui_loop.h"
#include "toolkit/gtk/gtk_window_host.h"
#include "toolkit/headless/cairo_image_decoder.h"
#include "toolkit/headless/pango_text_measurer.h"

namespace tk {

namespace {

// The program icon from the PNG linked into the executable; null when it
// is missing or unreadable (windows then have the desktop's default).
GdkPixbuf* LoadProgramIcon() {
  std::string_view png = LoadProgramResource(ProgramResource::kIconPng);
  if (png.empty()) return nullptr;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(),
                                               reinterpret_cast<const guchar*>(png.data()),
                                               png.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  return pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr;
}

}  // namespace

GtkPlatform::GtkPlatform() = default;

GtkPlatform::~GtkPlatform() { Shutdown(); }

bool GtkPlatform::Initialize() {
  if (initialized_) return true;
  // Layout pixels are GTK's logical pixels: on a high-DPI screen GTK's
  // scale factor (GDK_SCALE, or the desktop's setting) enlarges the window
  // and every window paints at device resolution (the host passes the
  // factor on to the core).
  //
  // Windows are painted with cairo alone, but on X11 GDK looks for OpenGL
  // as the display opens, and Mesa then maps its whole software renderer
  // (some 50 MB, half the installer's memory). GDK reads GDK_GL once, here:
  // unless the user set it, it is set for GTK's start only and taken out of
  // the environment again, so that programs started later never inherit it.
  // Called before any other thread exists, so the environment may change.
  const bool gl_chosen = g_getenv("GDK_GL") != nullptr;
  if (!gl_chosen) g_setenv("GDK_GL", "disable", TRUE);
  const bool started = gtk_init_check(nullptr, nullptr);
  if (!gl_chosen) g_unsetenv("GDK_GL");
  if (!started) {
    std::fprintf(stderr, "no display: cannot show windows\n");
    return false;
  }
  initialized_ = true;
  icon_.reset(LoadProgramIcon());
  hosts_ = std::make_unique<GtkWindowHostFactory>(icon_.get());
  measurer_ = std::make_unique<PangoTextMeasurer>();
  decoder_ = std::make_unique<CairoImageDecoder>();
  errors_ = std::make_unique<GtkErrorReporter>();
  return true;
}

ToolkitServices GtkPlatform::Services() {
  ToolkitServices services;
  services.hosts = hosts_.get();
  services.measurer = measurer_.get();
  services.decoder = decoder_.get();
  services.errors = errors_.get();
  // The CJK face the setup installs; Pango sizes are absolute pixels.
  services.settings.systemFontFace = L"WenQuanYi Micro Hei";
  // Fading needs a compositor to look right, but it also delays the close
  // message as the program expects, so it stays on everywhere.
  services.settings.fadeOnClose = true;
  return services;
}

std::unique_ptr<MessageLoop> GtkPlatform::CreateUiLoop() { return std::make_unique<GtkUiLoop>(); }

std::optional<std::wstring> GtkPlatform::PickFolder(Window* owner, const std::wstring& title) {
  if (!initialized_) return std::nullopt;
  return RunFolderChooser(NativeWindowOf(owner), title);
}

void GtkPlatform::Shutdown() {
  if (!initialized_) return;
  initialized_ = false;
  errors_.reset();
  decoder_.reset();
  measurer_.reset();
  hosts_.reset();
  icon_.reset();
  // Let GTK finish pending destruction work before the program exits;
  // bounded, since a source that keeps itself ready would never let go.
  for (int i = 0; i < 100 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

std::unique_ptr<Platform> CreatePlatform() { return std::make_unique<GtkPlatform>(); }

}  // namespace tk
