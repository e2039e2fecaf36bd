// The declarations of the global skin file: fonts, colours and classes.
// Filled once at start-up and read while windows are built and drawn.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "toolkit/core/font.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/skin_xml.h"

namespace tk {

class GlobalResources {
 public:
  // Processes the "Global" element's declarations in document order. The
  // face "system" becomes `systemFace`.
  void Load(const SkinXmlElement& global, const std::wstring& systemFace);

  void AddFont(const std::wstring& id, const FontSpec& font, bool isDefault);
  // The font with that id; an unknown or empty id gives the default font.
  FontSpec Font(const std::wstring& id) const;
  const FontSpec& DefaultFont() const { return defaultFont_; }

  void AddColor(const std::wstring& name, Color value) { colors_[name] = value; }
  // A name that was never declared is fully transparent.
  Color ColorByName(const std::wstring& name) const;

  // Attribute-list text of a class (name="value" ...), or nothing.
  std::optional<std::wstring> ClassAttributes(const std::wstring& name) const;
  void AddClass(const std::wstring& name, const std::wstring& attributeList) {
    classes_[name] = attributeList;
  }

  // The language string table (empty when the package has none).
  std::map<std::wstring, std::wstring>& Strings() { return strings_; }

 private:
  std::map<std::wstring, FontSpec> fonts_;
  FontSpec defaultFont_;
  std::map<std::wstring, Color> colors_;
  std::map<std::wstring, std::wstring> classes_;
  std::map<std::wstring, std::wstring> strings_;
};

}  // namespace tk
