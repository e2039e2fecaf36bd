/*
 * Maps element names, matched exactly with case, to control classes and assembles the tree
 * recursively, each parent owning its children.
 */
#include "toolkit/core/layout_builder.h"

#include "toolkit/core/box.h"
#include "toolkit/core/label.h"
#include "toolkit/core/progress.h"
#include "toolkit/core/rich_edit.h"

namespace tk {

std::unique_ptr<Control> CreateControl(const std::wstring& name) {
  if (name == L"VBox") return std::make_unique<VBox>();
  if (name == L"HBox") return std::make_unique<HBox>();
  if (name == L"Label") return std::make_unique<Label>();
  if (name == L"Button") return std::make_unique<Button>();
  if (name == L"CheckBox") return std::make_unique<CheckBox>();
  if (name == L"Progress") return std::make_unique<Progress>();
  if (name == L"RichEdit") return std::make_unique<RichEdit>();
  if (name == L"Control") return std::make_unique<Control>();
  return nullptr;
}

std::unique_ptr<Control> BuildControlTree(const SkinXmlElement& element, ControlSite* site) {
  std::unique_ptr<Control> control = CreateControl(element.name);
  if (!control) return nullptr;
  // The site goes in before the attributes because some use it at once: RichEdit's "vscrollbar"
  // creates a bar and hands it the current site.
  control->AttachSite(site);
  for (const auto& [name, value] : element.attributes) control->SetAttribute(name, value);
  // Only boxes hold children; elements nested under any other control are ignored.
  if (auto* box = dynamic_cast<Box*>(control.get())) {
    for (const SkinXmlElement& child : element.children)
      if (auto built = BuildControlTree(child, site)) box->Add(std::move(built));
  }
  return control;
}

}  // namespace tk
