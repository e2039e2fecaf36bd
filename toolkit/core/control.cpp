/*
 * Implements the behaviour shared by all controls: setting properties from text attributes,
 * tracking mouse and focus state, painting, and raising events. A control reaches its window only
 * through site_, which supplies resources and images and receives update requests, accessibility
 * events and unhandled events; without a site those steps are skipped or yield empty results.
 * State changes do not draw anything but call NeedUpdate, and Paint later appends operations to a
 * DrawList. Events travel the other way, from the control up through its parents and finally to
 * the site.
 */
#include "toolkit/core/control.h"

#include <algorithm>

#include "toolkit/core/global_resources.h"

namespace tk {

Control::Control() = default;

Control::~Control() {
  // Derived parts are already destroyed at this point, so virtual calls made through this pointer
  // reach only Control's own versions.
  if (site_) site_->OnControlRemoved(this);
}

// Each branch either falls through to the NeedUpdate at the end or returns early when nothing
// needs redrawing. A derived class handles its own names first and passes the rest on, as Box does
// with "padding".
void Control::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"name") {
    name_ = value;
  } else if (name == L"text") {
    SetText(value);
  } else if (name == L"tooltiptext") {
    tooltip_ = value;
  } else if (name == L"width") {
    // A length that does not parse leaves the current rule in place; the alignment and cursor
    // words below behave the same way.
    if (auto len = ParseLength(value)) width_ = *len;
  } else if (name == L"height") {
    if (auto len = ParseLength(value)) height_ = *len;
  } else if (name == L"margin") {
    margin_ = ParseRect(value);
  } else if (name == L"valign") {
    if (value == L"top") valign_ = VAlign::kTop;
    else if (value == L"center") valign_ = VAlign::kCenter;
    else if (value == L"bottom") valign_ = VAlign::kBottom;
  } else if (name == L"halign") {
    if (value == L"left") halign_ = HAlign::kLeft;
    else if (value == L"center") halign_ = HAlign::kCenter;
    else if (value == L"right") halign_ = HAlign::kRight;
  } else if (name == L"visible") {
    SetVisible(ParseBool(value));
  } else if (name == L"enabled") {
    SetEnabled(ParseBool(value));
  } else if (name == L"mouse") {
    mouse_ = ParseBool(value);
  } else if (name == L"bkcolor") {
    bkColor_ = value;
  } else if (name == L"bordercolor") {
    borderColor_ = value;
  } else if (name == L"bordersize") {
    // A comma means four separate sides; a single number such as "2" gives a width of 2 on every
    // side.
    if (value.find(L',') != std::wstring::npos) {
      borderSize_ = ParseRect(value);
    } else {
      int w = ParseInteger(value);
      borderSize_ = {w, w, w, w};
    }
  } else if (name == L"borderround") {
    borderRound_ = ParsePair(value);
  } else if (name == L"bkimage") {
    bkImage_.Set(value);
  } else if (name == L"normalimage") {
    normalImage_.Set(value);
  } else if (name == L"hotimage") {
    hotImage_.Set(value);
  } else if (name == L"pushedimage") {
    pushedImage_.Set(value);
  } else if (name == L"disabledimage") {
    disabledImage_.Set(value);
  } else if (name == L"cursortype") {
    if (value == L"arrow") cursor_ = CursorType::kArrow;
    else if (value == L"hand") cursor_ = CursorType::kHand;
    else if (value == L"ibeam") cursor_ = CursorType::kIBeam;
  } else if (name == L"accessiblename") {
    accessibleName_ = value;
    // Only what assistive technologies read has changed, so this returns without asking for a
    // repaint.
    NotifyAccessible(AccessibleEvent::kNameChanged);
    return;
  } else if (name == L"accessiblerole") {
    static const std::pair<const wchar_t*, AccessibleRole> kRoles[] = {
        {L"link", AccessibleRole::kLink}, {L"button", AccessibleRole::kPushButton},
        {L"label", AccessibleRole::kLabel}, {L"none", AccessibleRole::kNone}};
    for (const auto& [word, role] : kRoles) {
      if (value == word) {
        // The separate flag is needed because kNone is a valid override and could not also mean
        // "not overridden".
        roleOverride_ = role;
        roleOverridden_ = true;
      }
    }
    return;
  } else if (name == L"class") {
    // One or more class names separated by spaces.
    if (!site_) return;
    // Classes are looked up in the site's resources, so this attribute has no effect before the
    // control is attached. Names apply from left to right and a later class overrides an earlier
    // one; repeated spaces give empty names, which are skipped.
    size_t pos = 0;
    while (pos < value.size()) {
      size_t end = value.find(L' ', pos);
      if (end == std::wstring::npos) end = value.size();
      if (end > pos) {
        if (auto list = site_->Resources().ClassAttributes(value.substr(pos, end - pos)))
          ApplyAttributeList(*list);
      }
      pos = end + 1;
    }
    return;
  } else {
    return;  // unknown attributes are ignored
  }
  NeedUpdate();
}

void Control::ApplyAttributeList(const std::wstring& list) {
  for (const auto& [name, value] : ParseAttributeList(list)) SetAttribute(name, value);
}

void Control::SetText(const std::wstring& text) {
  // Setting the same text again causes neither a repaint nor an accessibility event; the other
  // setters below follow the same rule.
  if (text_ == text) return;
  text_ = text;
  NeedUpdate();
  NotifyAccessible(AccessibleEvent::kNameChanged);
}

void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (!visible) {
    // A control hidden under the pointer would otherwise still count as hot or pushed when it is
    // shown again.
    hot_ = pushed_ = false;
  }
  NeedUpdate();
  NotifyAccessible(AccessibleEvent::kShowingChanged);
}

void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!enabled) hot_ = pushed_ = false;
  NeedUpdate();
  NotifyAccessible(AccessibleEvent::kStateChanged);
}

std::wstring Control::AccessibleName() const {
  // The explicit name wins, then the text, and the tooltip serves controls that have neither, such
  // as picture buttons.
  if (!accessibleName_.empty()) return accessibleName_;
  std::wstring text = GetText();
  return text.empty() ? tooltip_ : text;
}

unsigned Control::AccessibleStates() const {
  unsigned states = 0;
  if (IsTabStop()) states |= kAccessibleFocusable;
  if (site_ && site_->FocusedControl() == this) states |= kAccessibleFocused;
  if (!enabled_) states |= kAccessibleDisabled;
  // Visibility takes the parents into account, while the disabled bit above reflects only this
  // control's own flag.
  if (!IsShown()) states |= kAccessibleInvisible;
  return states;
}

bool Control::HasDefaultAction() const {
  AccessibleRole role = Role();
  return role == AccessibleRole::kPushButton || role == AccessibleRole::kLink ||
         role == AccessibleRole::kCheckBox;
}

void Control::NotifyAccessible(AccessibleEvent event) {
  if (site_) site_->OnAccessibleEvent(this, event);
}

bool Control::IsShown() const {
  for (const Control* c = this; c; c = c->parent_)
    if (!c->visible_) return false;
  return true;
}

void Control::SetAlpha(std::uint8_t alpha) {
  if (alpha_ == alpha) return;
  alpha_ = alpha;
  NeedUpdate();
}

void Control::NeedUpdate() {
  if (site_) site_->NeedUpdate();
}

Color Control::ResolveColor(const std::wstring& name) const {
  // 0 has no alpha, so the paint methods draw no fill or border for an unset colour.
  if (name.empty() || !site_) return 0;
  return site_->Resources().ColorByName(name);
}

Size Control::ImageContentSize(const ImageAttribute& image) {
  if (!image.IsSet() || !site_) return {};
  // An explicit source rectangle is already in layout pixels, so its size is known without loading
  // the image.
  if (image.description.source) {
    const Rect& s = *image.description.source;
    return {s.Width(), s.Height()};
  }
  auto decoded = site_->LoadImage(image.description.file);
  if (!decoded) return {};
  // Converts image pixels to layout pixels: a 48x48 image with scale 2 measures 24x24. The lower
  // bound of 1 prevents a division by zero.
  const int scale = std::max(1, decoded->scale);
  return {decoded->width / scale, decoded->height / scale};
}

// The natural size is that of the background image, or empty without one; the available space
// plays no part.
Size Control::EstimateSize(Size available) { return ImageContentSize(bkImage_); }

// Returns true only when an operation was added, which lets PaintStatusImage fall back to another
// image.
bool Control::DrawImage(DrawList& out, const ImageAttribute& image, std::uint8_t alpha) {
  if (!image.IsSet() || !site_) return false;
  auto decoded = site_->LoadImage(image.description.file);
  if (!decoded) return false;
  const ImageDescription& d = image.description;
  Rect whole{0, 0, decoded->width, decoded->height};
  // "source" is in layout pixels; a 2x image holds it twice as large.
  const int scale = std::max(1, decoded->scale);
  ImageOp op;
  op.image = decoded;
  op.imageScale = scale;
  if (d.source) {
    const Rect& s = *d.source;
    // With scale 2, a source of 10,0,30,20 becomes 20,0,60,40. The intersection keeps it inside
    // the decoded pixels when a layout asks for more than the image holds.
    op.source = Rect{s.left * scale, s.top * scale, s.right * scale, s.bottom * scale}.Intersect(whole);
  } else {
    op.source = whole;
  }
  // An explicit destination is relative to the control's top left corner; without one the image
  // fills the control.
  op.dest = d.dest ? d.dest->Offset(rect_.left, rect_.top) : rect_;
  op.corner = d.corner;
  // The two opacities multiply: fade 128 with alpha 128 gives 128 * 128 / 255 = 64, rounded down.
  op.alpha = static_cast<std::uint8_t>(d.fade * alpha / 255);
  op.xtiled = d.xtiled;
  op.ytiled = d.ytiled;
  if (op.source.IsEmpty() || op.dest.IsEmpty() || op.alpha == 0) return false;
  out.push_back(op);
  return true;
}

void Control::Paint(DrawList& out) {
  // Leaving here skips the children too, and it happens before any push, so the layer operations
  // stay balanced.
  if (!visible_ || rect_.IsEmpty() || alpha_ == 0) return;
  const bool layered = alpha_ < 255;
  if (layered) out.push_back(PushLayerOp{alpha_});
  PaintBackground(out);
  PaintStatusImage(out);
  PaintText(out);
  PaintChildren(out);
  // The border comes last so that children reaching the edge do not cover it.
  PaintBorder(out);
  if (layered) out.push_back(PopLayerOp{});
}

void Control::PaintBackground(DrawList& out) {
  Color color = ResolveColor(bkColor_);
  if (ColorAlpha(color)) {
    // Rounding needs both radii; if either is zero the fill is a plain rectangle.
    if (borderRound_.width > 0 && borderRound_.height > 0)
      out.push_back(FillRoundRectOp{rect_, borderRound_, color});
    else
      out.push_back(FillRectOp{rect_, color});
  }
  DrawImage(out, bkImage_);
}

void Control::PaintStatusImage(DrawList& out) {
  if (!enabled_ && disabledImage_.IsSet()) {
    // If the disabled image cannot be drawn, the normal image below takes its place.
    if (DrawImage(out, disabledImage_)) return;
  }
  DrawImage(out, normalImage_);
}

void Control::PaintBorder(DrawList& out) {
  Color color = ResolveColor(borderColor_);
  if (!ColorAlpha(color)) return;
  const Rect& w = borderSize_;
  // One positive side is enough to draw a border.
  if (w.left <= 0 && w.top <= 0 && w.right <= 0 && w.bottom <= 0) return;
  out.push_back(BorderOp{rect_, w, borderRound_, color});
}

Control* Control::FindControlAt(Point p) {
  // enabled_ is not checked, so a disabled control is still found and does not let the point
  // through to what lies behind it.
  if (!visible_ || !rect_.Contains(p)) return nullptr;
  return mouse_ ? this : nullptr;
}

void Control::OnMouseEnter() {
  hot_ = true;
  NeedUpdate();
}

void Control::OnMouseLeave() {
  hot_ = false;
  NeedUpdate();
}

void Control::OnMouseDown(Point) {
  pushed_ = true;
  if (WantsFocus()) SetFocus();
  NeedUpdate();
}

void Control::OnMouseUp(Point, bool) {
  pushed_ = false;
  NeedUpdate();
}

void Control::SetFocus() {
  if (site_) site_->SetFocusedControl(this);
}

void Control::AttachBubbledEvent(EventType type, EventHandler handler) {
  bubbledHandlers_[type].push_back(std::move(handler));
}

bool Control::RaiseEvent(EventType type) {
  // The arguments name the control that raised the event and stay the same while parents handle
  // it, so a parent's handler can tell which child it came from.
  EventArgs args{type, this, name_};
  // Copies: a handler may attach further handlers while it runs.
  for (Control* c = this; c; c = c->parent_) {
    auto it = c->bubbledHandlers_.find(type);
    if (it == c->bubbledHandlers_.end()) continue;
    auto list = it->second;
    for (auto& h : list)
      if (!h(args)) return false;
  }
  // Reached only if no handler returned false on the way up, which includes the case of no
  // handlers at all.
  if (site_) site_->OnUnhandledEvent(args);
  return true;
}

}  // namespace tk
