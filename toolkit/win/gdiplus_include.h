// GDI+ with the declarations its C++ classes expect before them.
#pragma once

#include "toolkit/win/win_sdk.h"
#include <objidl.h>

#include <gdiplus.h>
