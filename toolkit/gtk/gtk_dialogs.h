// The GTK dialogs the backend offers: the folder chooser and the error
// message box. Both run modally (a nested main loop) and return when the
// user has answered.
//
// Thread: UI thread only.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "toolkit/core/backend.h"

namespace tk {

// A select-folder chooser titled `title`, modal and transient for `owner`
// (may be null). The chosen folder without a trailing separator, or
// nothing when cancelled.
std::optional<std::wstring> RunFolderChooser(GtkWindow* owner, const std::wstring& title);

// Shows each error in a message dialog with the given title and an OK
// button.
class GtkErrorReporter : public ErrorReporter {
 public:
  void ReportError(const std::wstring& title, const std::wstring& text) override;
};

}  // namespace tk
