// Plants one leak for the leak check's test (leak_judge_test.py). Each
// leak is made on a thread that ends before the program does, so no stale
// copy of the pointer on a live stack keeps it reachable.
#include <glib.h>

#include <cstring>
#include <thread>

namespace {

void OursNew() {
  char* volatile planted = new char[17];
  (void)planted;
}

// A leak of ours made by GLib's allocator: with frame-pointer stacks it
// would show as one frame inside GLib.
void OursThroughGLib() {
  char* volatile planted = g_strdup("ours, through GLib");
  (void)planted;
}

// GLib's own: a string made on a GLib thread by a GLib function and
// dropped by GLib (with G_SLICE=always-malloc, so no freed slice keeps
// the pointer); no frame of ours is on its stack.
void GuiOnly() {
  GThread* thread = g_thread_new("planted", reinterpret_cast<GThreadFunc>(g_strdup),
                                 const_cast<char*>("GLib's own"));
  g_thread_join(thread);
}

}  // namespace

int main(int argc, char** argv) {
  const char* what = argc > 1 ? argv[1] : "";
  void (*plant)() = nullptr;
  if (std::strcmp(what, "new") == 0) plant = OursNew;
  if (std::strcmp(what, "glib") == 0) plant = OursThroughGLib;
  if (std::strcmp(what, "gui") == 0) plant = GuiOnly;
  if (plant) std::thread(plant).join();
  return 0;
}
