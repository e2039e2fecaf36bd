#include "toolkit/win/font_cache.h"

#include <vector>

#include "sys/text.h"

namespace tk::win {
namespace {

// CJK faces tried in order when a face is missing: the Windows UI faces
// first, then the one Linux setups (and so Wine) usually carry.
const wchar_t* const kCjkFallbacks[] = {
    L"微软雅黑", L"Microsoft YaHei", L"WenQuanYi Micro Hei", L"文泉驿微米黑",
    L"SimSun",   L"NSimSun",         L"新宋体",              L"宋体",
};

std::unique_ptr<Gdiplus::FontFamily> TryFamily(const std::wstring& name) {
  if (name.empty()) return nullptr;
  auto family = std::make_unique<Gdiplus::FontFamily>(name.c_str());
  if (family->GetLastStatus() != Gdiplus::Ok || !family->IsAvailable()) return nullptr;
  return family;
}

// Whether a family name looks like a CJK face, for the last-resort search.
bool LooksCjk(const std::wstring& name) {
  for (wchar_t ch : name)
    if (ch >= 0x4E00 && ch <= 0x9FFF) return true;
  for (const wchar_t* word : {L"Hei", L"Song", L"Ming", L"CJK", L"Gothic", L"Kai"})
    if (name.find(word) != std::wstring::npos) return true;
  return false;
}

std::wstring FamilyName(const Gdiplus::FontFamily& family) {
  WCHAR name[LF_FACESIZE] = {};
  family.GetFamilyName(name, LANG_NEUTRAL);
  return name;
}

}  // namespace

FontCache::FontCache() {
  format_.reset(Gdiplus::StringFormat::GenericTypographic()->Clone());
  format_->SetFormatFlags(format_->GetFormatFlags() | Gdiplus::StringFormatFlagsMeasureTrailingSpaces |
                          Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
}

FontCache::~FontCache() = default;

Gdiplus::FontFamily* FontCache::Fallback() {
  if (fallbackSearched_) return fallback_.get();
  fallbackSearched_ = true;
  for (const wchar_t* name : kCjkFallbacks) {
    if ((fallback_ = TryFamily(name))) return fallback_.get();
  }
  // Nothing by name: any installed CJK-looking family, else the first one.
  Gdiplus::InstalledFontCollection installed;
  const INT count = installed.GetFamilyCount();
  if (count <= 0) return nullptr;
  std::vector<Gdiplus::FontFamily> all(count);
  INT found = 0;
  installed.GetFamilies(count, all.data(), &found);
  std::wstring chosen;
  for (INT i = 0; i < found && chosen.empty(); ++i)
    if (LooksCjk(FamilyName(all[i]))) chosen = FamilyName(all[i]);
  if (chosen.empty() && found > 0) chosen = FamilyName(all[0]);
  fallback_ = TryFamily(chosen);
  return fallback_.get();
}

Gdiplus::FontFamily* FontCache::Family(const std::wstring& face) {
  auto it = families_.find(face);
  if (it != families_.end()) return it->second ? it->second.get() : Fallback();
  auto family = TryFamily(face);
  Gdiplus::FontFamily* result = family.get();
  families_.emplace(face, std::move(family));
  return result ? result : Fallback();
}

std::wstring FontCache::ResolvedFace(const std::wstring& face) {
  Gdiplus::FontFamily* family = Family(face);
  return family ? FamilyName(*family) : std::wstring();
}

Gdiplus::Font* FontCache::Get(const FontSpec& spec) {
  std::wstring key = spec.face + L'|' + FormatWideText(L"%d", spec.size) + (spec.bold ? L"b" : L"") +
                     (spec.italic ? L"i" : L"") + (spec.underline ? L"u" : L"");
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second.get();
  Gdiplus::FontFamily* family = Family(spec.face);
  if (!family) return nullptr;
  INT style = Gdiplus::FontStyleRegular;
  if (spec.bold) style |= Gdiplus::FontStyleBold;
  if (spec.italic) style |= Gdiplus::FontStyleItalic;
  if (spec.underline) style |= Gdiplus::FontStyleUnderline;
  // The size is the character height in pixels (an em, not a cell), and
  // nothing is scaled for the display's DPI.
  auto font = std::make_unique<Gdiplus::Font>(family, static_cast<Gdiplus::REAL>(spec.size), style,
                                              Gdiplus::UnitPixel);
  if (font->GetLastStatus() != Gdiplus::Ok) {
    // Some families lack a style (no bold cut): the regular one will do.
    font = std::make_unique<Gdiplus::Font>(family, static_cast<Gdiplus::REAL>(spec.size),
                                           style & Gdiplus::FontStyleUnderline, Gdiplus::UnitPixel);
    if (font->GetLastStatus() != Gdiplus::Ok) font.reset();
  }
  Gdiplus::Font* result = font.get();
  fonts_.emplace(key, std::move(font));
  return result;
}

}  // namespace tk::win
