/*
 * Turns skin XML bytes into a tree of SkinXmlElement that owns its strings and so outlives the
 * pugixml document. ParseSkinXml parses the text and hands the root to Convert, which recurses
 * through the child elements.
 */
#include "toolkit/core/skin_xml.h"

#include <pugixml.hpp>

#include "sys/text.h"
#include "toolkit/core/value_syntax.h"

namespace tk {
namespace {

void Convert(const pugi::xml_node& node, SkinXmlElement& out) {
  out.name = Utf8ToWide(node.name());
  for (const pugi::xml_attribute& a : node.attributes())
    out.attributes.emplace_back(Utf8ToWide(a.name()), DecodeXmlEntities(Utf8ToWide(a.value())));
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    // The child is added first and filled in place, which saves copying a subtree. The reference
    // stays valid because the recursion appends only to the child's own vectors.
    out.children.emplace_back();
    Convert(child, out.children.back());
  }
}

}  // namespace

std::unique_ptr<SkinXmlElement> ParseSkinXml(const std::string& bytes) {
  std::string text = bytes;
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  pugi::xml_document doc;
  // Entities are decoded by us: only the five predefined ones count.
  unsigned options = pugi::parse_default & ~pugi::parse_escapes;
  pugi::xml_parse_result result =
      doc.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!result) return nullptr;
  pugi::xml_node root = doc.document_element();
  if (!root) return nullptr;
  auto out = std::make_unique<SkinXmlElement>();
  Convert(root, *out);
  return out;
}

}  // namespace tk
