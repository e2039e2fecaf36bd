/*
 * Keeps the startup token only when GDI+ reports Ok, so after a failed start the destructor skips
 * the shutdown.
 */
#include "toolkit/win/gdiplus_session.h"

#include "toolkit/win/gdiplus_include.h"

namespace tk::win {

GdiplusSession::GdiplusSession() {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) token_ = token;
}

GdiplusSession::~GdiplusSession() {
  if (token_) Gdiplus::GdiplusShutdown(token_);
}

}  // namespace tk::win
