#include "toolkit/headless/headless_host.h"

namespace tk {

void HeadlessHost::Show(bool show, bool activate) {
  shown = show;
  if (show && activate) ++focusRequests;
}

void HeadlessHost::SetBounds(const Rect& r) {
  bounds = r;
  window_.OnResized({r.Width(), r.Height()});
}

void HeadlessHost::Destroy() {
  if (destroyed) return;
  destroyed = true;
  shown = false;
  window_.OnDestroyed();
  // The last message comes later, as on a real platform; it deletes the
  // window and this host with it, so nothing may touch `this` after it.
  Window* window = &window_;
  loop_.Post([window] { window->OnFinalMessage(); }, 0);
}

std::unique_ptr<WindowHost> HeadlessHostFactory::CreateHost(Window& window, Window* owner,
                                                            const WindowCreateParams& params) {
  auto host = std::make_unique<HeadlessHost>(window, loop_, workArea_);
  host->title = params.title;
  return host;
}

}  // namespace tk
