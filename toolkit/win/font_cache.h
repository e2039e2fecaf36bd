// GDI+ fonts for the toolkit's font specs, shared by the text measurer and
// the painter so that both lay text out with the same font.
//
// A face GDI+ cannot find (under Wine even common Windows faces may be
// missing) falls back to an installed CJK face, then to any installed
// family: without a font no text would appear at all.
//
// Thread: UI thread only. Ownership: owns every family and font it made;
// the pointers it returns stay valid until the cache is destroyed, which
// must happen before GDI+ shuts down.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "toolkit/core/font.h"
#include "toolkit/win/gdiplus_include.h"

namespace tk::win {

class FontCache {
 public:
  FontCache();
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // Never null while GDI+ runs and at least one font is installed.
  Gdiplus::Font* Get(const FontSpec& spec);
  // The family name actually used for `face` (after any fallback).
  std::wstring ResolvedFace(const std::wstring& face);
  // The layout options measuring and drawing share: typographic (no extra
  // padding) and trailing spaces counted.
  const Gdiplus::StringFormat* Format() const { return format_.get(); }

 private:
  Gdiplus::FontFamily* Family(const std::wstring& face);
  Gdiplus::FontFamily* Fallback();

  std::map<std::wstring, std::unique_ptr<Gdiplus::FontFamily>> families_;  // by requested face
  std::unique_ptr<Gdiplus::FontFamily> fallback_;
  bool fallbackSearched_ = false;
  std::map<std::wstring, std::unique_ptr<Gdiplus::Font>> fonts_;
  std::unique_ptr<Gdiplus::StringFormat> format_;
};

}  // namespace tk::win
