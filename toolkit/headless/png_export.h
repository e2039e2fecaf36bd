// Paints a window (shadow frame included) into a PNG file.
#pragma once

#include <string>

#include "toolkit/core/window.h"

namespace tk {

// `scale` is the device scale to paint at (1.5 for 150 %): the PNG is that
// many times larger and the window picks its images for it. Returns false
// when the file could not be written.
bool RenderWindowToPng(Window& window, const std::string& path, double scale = 1.0);

}  // namespace tk
