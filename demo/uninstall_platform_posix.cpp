#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "demo/uninstall_platform.h"
#include "product/profile.h"
#include "sys/os.h"
#include "sys/posix_env.h"
#include "sys/text.h"

namespace fs = std::filesystem;

bool ConfirmUninstall(const std::wstring& title, const std::wstring& question) {
  // The dialog's window class is the product's, as its menu entry says.
  g_set_prgname(WideToUtf8(kStartupWmClass).c_str());
  // Returns false without a display, where gtk_init would end the process.
  if (gtk_init_check(nullptr, nullptr)) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_YES_NO, "%s",
                                               WideToUtf8(question).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), WideToUtf8(title).c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
    int answer = gtk_dialog_run(GTK_DIALOG(dialog));
    // No main loop runs after this, so the pending events are handled here to take the dialog off
    // the screen.
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
    return answer == GTK_RESPONSE_YES;
  }
  // The question is written to stderr and answered on stdin, so both must be terminals.
  if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) return false;
  std::fprintf(stderr, "%s [y/N] ", WideToUtf8(question).c_str());
  char line[16] = {};
  // End of input or an empty line declines.
  return std::fgets(line, sizeof line, stdin) && (line[0] == 'y' || line[0] == 'Y');
}

namespace {

// Removes `folder` and its parents while they are empty, up to (not
// including) `stop`.
void RemoveEmptyUpTo(fs::path folder, const fs::path& stop) {
  std::error_code ec;
  // With `stop` /d/share, the folder /d/share/icons/a goes first, then /d/share/icons, and the
  // loop ends at /d/share. The root is its own parent, which ends it too.
  while (!folder.empty() && folder != stop && folder.parent_path() != folder &&
         folder.native().compare(0, stop.native().size(), stop.native()) == 0) {
    if (!fs::is_empty(folder, ec) || ec || !fs::remove(folder, ec)) return;
    folder = folder.parent_path();
  }
}

fs::path FolderOf(const std::wstring& file) {
  return fs::u8path(WideToUtf8(file)).parent_path();
}

}  // namespace

void RemoveEmptyInstallFolders(const std::vector<std::wstring>& icons, const std::wstring& menu_entry) {
  fs::path data = fs::u8path(XdgDataHome());
  for (const std::wstring& icon : icons) RemoveEmptyUpTo(FolderOf(icon), data);
  RemoveEmptyUpTo(FolderOf(menu_entry), data);
  // The private temporary folder is the installer's own; $TMPDIR is not.
  if (!std::getenv("TMPDIR")) {
    fs::path temp = fs::u8path(WideToUtf8(QueryTempDirectory()));
    RemoveEmptyUpTo(temp.has_filename() ? temp : temp.parent_path(), fs::u8path(XdgCacheHome()));
  }
}
