/*
 * Parses a document and walks its element tree from the root, passing each attribute value to the
 * parsers and discarding what they return.
 */
#include "tests/fuzz/skin_values.h"

#include "toolkit/core/image_description.h"
#include "toolkit/core/skin_xml.h"
#include "toolkit/core/value_syntax.h"

namespace {

void ExerciseValue(const std::wstring& value) {
  tk::ParseBool(value);
  tk::ParseInteger(value);
  tk::ParseLength(value);
  tk::ParseRect(value);
  tk::ParsePair(value);
  tk::ParseColorDeclaration(value);
  tk::DecodeXmlEntities(value);
  tk::ParseImageDescription(value);
  for (const auto& [name, inner] : tk::ParseAttributeList(value)) tk::ParseRect(inner);
}

void ExerciseElement(const tk::SkinXmlElement& element, int depth) {
  for (const auto& [name, value] : element.attributes) ExerciseValue(value);
  // The root is depth 0. An element at depth 201 still has its own attributes exercised, but its
  // children are skipped, which bounds the recursion.
  if (depth > 200) return;
  for (const tk::SkinXmlElement& child : element.children) ExerciseElement(child, depth + 1);
}

}  // namespace

void ExerciseSkinXml(const std::string& bytes) {
  std::unique_ptr<tk::SkinXmlElement> root = tk::ParseSkinXml(bytes);
  if (root) ExerciseElement(*root, 0);
}
