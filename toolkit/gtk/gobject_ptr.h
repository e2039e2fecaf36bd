// Owning pointers for GLib/GObject handles, so every reference taken in
// the GTK backend is released on every path.
//
// Thread: whatever thread owns the object (the UI thread for widgets).
#pragma once

#include <glib-object.h>

#include <memory>

namespace tk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

// Holds one reference to a GObject of type T; unrefs it when reset.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes an additional reference (sinking a floating one) and holds it.
template <typename T>
GObjectPtr<T> RefGObject(T* object) {
  if (object) g_object_ref_sink(object);
  return GObjectPtr<T>(object);
}

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
// A string or buffer allocated by GLib.
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

}  // namespace tk
