// <windows.h> for this backend. Every file here includes the SDK through
// this header so that the SDK's function-name macros cannot rename the
// toolkit's methods (Painter::DrawText would become DrawTextW in one file
// and stay DrawText in another).
#pragma once

#include <windows.h>

#undef DrawText
