// A unit of work posted between threads: no arguments, no result.
#pragma once

#include <functional>

namespace tk {

using Task = std::function<void()>;

}  // namespace tk
