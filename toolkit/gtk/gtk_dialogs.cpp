#include "toolkit/gtk/gtk_dialogs.h"

#include "sys/path.h"
#include "sys/text.h"
#include "toolkit/gtk/gobject_ptr.h"

namespace tk {

namespace {

// Dialog widgets are toplevels: hold a reference and destroy them on every
// path out.
struct DialogHolder {
  explicit DialogHolder(GtkWidget* dialog) : ref(RefGObject(dialog)) {}
  // The body runs before ref is released, so the widget still exists while it is destroyed.
  ~DialogHolder() { gtk_widget_destroy(ref.get()); }
  GtkDialog* get() const { return GTK_DIALOG(ref.get()); }
  GObjectPtr<GtkWidget> ref;
};

}  // namespace

std::optional<std::wstring> RunFolderChooser(GtkWindow* owner, const std::wstring& title) {
  DialogHolder dialog(gtk_file_chooser_dialog_new(
      WideToUtf8(title).c_str(), owner, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr));
  gtk_window_set_modal(GTK_WINDOW(dialog.get()), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(dialog.get()), 640, 440);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog.get()), g_get_home_dir());
  if (gtk_dialog_run(dialog.get()) != GTK_RESPONSE_ACCEPT) return std::nullopt;
  GCharPtr filename(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog.get())));
  if (!filename) return std::nullopt;
  GCharPtr utf8(g_filename_to_utf8(filename.get(), -1, nullptr, nullptr, nullptr));
  if (!utf8) return std::nullopt;
  return WithoutTrailingSeparators(Utf8ToWide(utf8.get()));
}

void GtkErrorReporter::ReportError(const std::wstring& title, const std::wstring& text) {
  // Passing the text through "%s" keeps percent signs in it literal.
  DialogHolder dialog(gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_OK, "%s", WideToUtf8(text).c_str()));
  gtk_window_set_title(GTK_WINDOW(dialog.get()), WideToUtf8(title).c_str());
  gtk_dialog_run(dialog.get());
}

}  // namespace tk
