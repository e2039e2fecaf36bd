// Builds a control tree from a layout file's elements: each element makes
// a control, its attributes are applied in document order, its children
// are built the same way and it is then appended to its parent.
#pragma once

#include <memory>
#include <string>

#include "toolkit/core/control.h"
#include "toolkit/core/skin_xml.h"

namespace tk {

// The control for an element name ("VBox", "HBox", "Label", "Button",
// "CheckBox", "Progress", "RichEdit", "Control"), or null for other names.
std::unique_ptr<Control> CreateControl(const std::wstring& elementName);

// Builds `element` and everything under it, attached to `site`. Elements
// of unknown names are skipped with their children.
std::unique_ptr<Control> BuildControlTree(const SkinXmlElement& element, ControlSite* site);

}  // namespace tk
