// GDI+ started for the object's lifetime (GdiplusStartup/GdiplusShutdown).
//
// Thread: made and destroyed on the UI thread. Every GDI+ object must be
// gone before the session is destroyed.
#pragma once

#include <cstdint>

namespace tk::win {

class GdiplusSession {
 public:
  GdiplusSession();
  ~GdiplusSession();
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;

  bool ok() const { return token_ != 0; }

 private:
  std::uintptr_t token_ = 0;
};

}  // namespace tk::win
