// Reading skin XML: UTF-8 with or without a byte-order mark, attributes in
// document order (a repeated attribute is kept twice), and only the five
// predefined entities decoded in values.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tk {

struct SkinXmlElement {
  std::wstring name;
  std::vector<std::pair<std::wstring, std::wstring>> attributes;  // in document order
  std::vector<SkinXmlElement> children;                           // elements only
};

// Parses a whole document; null when it is not well-formed XML or has no
// root element.
std::unique_ptr<SkinXmlElement> ParseSkinXml(const std::string& bytes);

}  // namespace tk
