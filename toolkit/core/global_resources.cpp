/*
 * Fills the font, colour and class tables from the skin's global element and answers lookups by
 * name. Load sends each direct child to the loader for its element name and skips the others; the
 * loaders store through the public Add methods. A later declaration replaces an earlier one of the
 * same name, and lookups of undeclared names fall back instead of failing.
 */
#include "toolkit/core/global_resources.h"

#include "toolkit/core/value_syntax.h"

namespace tk {
namespace {

void LoadFont(GlobalResources& res, const SkinXmlElement& e, const std::wstring& systemFace) {
  std::wstring id, face;
  bool hasFace = false, isDefault = false;
  FontSpec font;
  for (const auto& [name, value] : e.attributes) {
    if (name == L"id") id = value;
    else if (name == L"name") { face = value; hasFace = true; }
    else if (name == L"size") font.size = ParseInteger(value);
    else if (name == L"bold") font.bold = ParseBool(value);
    else if (name == L"underline") font.underline = ParseBool(value);
    else if (name == L"italic") font.italic = ParseBool(value);
    else if (name == L"default") isDefault = ParseBool(value);
  }
  // Without a face the whole declaration is dropped, even one marked as default.
  if (!hasFace) return;
  font.face = face == L"system" ? systemFace : face;
  res.AddFont(id, font, isDefault);
}

void LoadColor(GlobalResources& res, const SkinXmlElement& e) {
  std::wstring name, value;
  for (const auto& [key, v] : e.attributes) {
    if (key == L"name") name = v;
    else if (key == L"value") value = v;
  }
  // A value that does not parse adds nothing, so an earlier colour of that name stays.
  if (auto color = ParseColorDeclaration(value)) res.AddColor(name, *color);
}

void LoadClass(GlobalResources& res, const SkinXmlElement& e) {
  std::wstring name, list;
  for (const auto& [key, value] : e.attributes) {
    if (key == L"name") {
      name = value;
    } else if (key == L"value") {
      // Raw attribute-list text, appended as it stands.
      list += value;
    } else {
      // "_value" lets a class carry an attribute called "value".
      const std::wstring stored = key == L"_value" ? L"value" : key;
      // An attribute width of 10 is stored as width="10" and a space, which separates it from the
      // next.
      list += stored + L"=\"" + value + L"\" ";
    }
  }
  if (!name.empty()) res.AddClass(name, list);
}

}  // namespace

void GlobalResources::Load(const SkinXmlElement& global, const std::wstring& systemFace) {
  // Done before the declarations are read, so the default font has a face even if none of them is
  // marked default.
  if (defaultFont_.face.empty()) defaultFont_.face = systemFace;
  for (const SkinXmlElement& e : global.children) {
    if (e.name == L"Font") LoadFont(*this, e, systemFace);
    else if (e.name == L"TextColor") LoadColor(*this, e);
    else if (e.name == L"Class") LoadClass(*this, e);
  }
}

void GlobalResources::AddFont(const std::wstring& id, const FontSpec& font, bool isDefault) {
  fonts_[id] = font;
  // The default is a copy: declaring the same id again without the default mark leaves it
  // unchanged.
  if (isDefault) defaultFont_ = font;
}

FontSpec GlobalResources::Font(const std::wstring& id) const {
  auto it = fonts_.find(id);
  return it == fonts_.end() ? defaultFont_ : it->second;
}

Color GlobalResources::ColorByName(const std::wstring& name) const {
  auto it = colors_.find(name);
  return it == colors_.end() ? 0 : it->second;
}

std::optional<std::wstring> GlobalResources::ClassAttributes(const std::wstring& name) const {
  auto it = classes_.find(name);
  // Nothing means undeclared; a class declared without attributes gives an empty string instead.
  if (it == classes_.end()) return std::nullopt;
  return it->second;
}

}  // namespace tk
