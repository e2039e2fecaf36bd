// Names the calling thread for debuggers and system tools.
#pragma once

#include <string>

namespace tk {

// Best effort: Linux keeps only the first 15 bytes of a name; Windows sets
// the description where the system has SetThreadDescription.
void SetCurrentThreadName(const std::string& name);

}  // namespace tk
