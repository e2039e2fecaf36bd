// Paints a window (shadow frame included) into a PNG file.
#pragma once

#include <string>

#include "toolkit/core/window.h"

namespace tk {

// Returns false when the file could not be written.
bool RenderWindowToPng(Window& window, const std::string& path);

}  // namespace tk
