/*
 * Turns attribute strings and the enabled, hot and pushed flags into text and image draw
 * operations. Font ids and colour names are kept as names and looked up when a text op is built,
 * so painting uses what they resolve to at that moment. Buttons and check boxes reuse this path
 * and override the colour choice, the status image and Activate, where mouse, keyboard and default
 * action all end.
 */
#include "toolkit/core/label.h"

#include <algorithm>

#include "toolkit/core/global_resources.h"
#include "toolkit/core/text_layout.h"

namespace tk {

Label::Label() : textFlags_(kTextLeft | kTextTop | kTextSingleLine | kTextEndEllipsis) {}

void Label::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"font") fontId_ = value;
  else if (name == L"align") textFlags_ = ApplyAlignKeywords(textFlags_, value);
  else if (name == L"textpadding") textPadding_ = ParseRect(value);
  else if (name == L"normaltextcolor") normalTextColor_ = value;
  else if (name == L"hottextcolor") hotTextColor_ = value;
  else if (name == L"pushedtextcolor") pushedTextColor_ = value;
  else if (name == L"disabledtextcolor") disabledTextColor_ = value;
  else if (name == L"singleline") {
    // Single line and wrap exclude each other, so each branch sets one bit and clears the other.
    if (ParseBool(value)) textFlags_ = (textFlags_ | kTextSingleLine) & ~kTextWrap;
    else textFlags_ = (textFlags_ & ~kTextSingleLine) | kTextWrap;
  } else if (name == L"endellipsis") {
    if (ParseBool(value)) textFlags_ |= kTextEndEllipsis;
    else textFlags_ &= ~kTextEndEllipsis;
  } else {
    Control::SetAttribute(name, value);
    return;
  }
  NeedUpdate();
}

// Takes the larger of image and padded text on each axis separately. Text of 40x15 with padding 4
// on every side needs 48x23; with a 60x20 image the result is 60x23. Without a site nothing can be
// measured, so only the padding counts.
Size Label::EstimateSize(Size available) {
  Size image = ImageContentSize(bkImage_);
  Size text{textPadding_.left + textPadding_.right, textPadding_.top + textPadding_.bottom};
  if (site_ && !text_.empty()) {
    FontSpec font = site_->Resources().Font(fontId_);
    Size line = site_->Metrics().MeasureLine(text_, font);
    text.width += line.width;
    text.height += line.height;
  }
  return {std::max(image.width, text.width), std::max(image.height, text.height)};
}

AccessibleRole Label::NativeRole() const {
  return AccessibleName().empty() ? AccessibleRole::kNone : AccessibleRole::kLabel;
}

// The hot and pushed colours are stored by Label but used only by Button's override.
std::wstring Label::TextColorName() const {
  if (!enabled_ && !disabledTextColor_.empty()) return disabledTextColor_;
  return normalTextColor_;
}

bool Label::BuildTextOp(TextOp& op) {
  if (text_.empty() || !site_) return false;
  op.text = text_;
  op.font = site_->Resources().Font(fontId_);
  op.color = ResolveColor(TextColorName());
  op.rect = rect_.Deflate(textPadding_);
  op.flags = textFlags_;
  // Comes last because the layout works from the text, font, rectangle and flags set above.
  LayoutText(op, site_->Metrics());
  return true;
}

void Label::PaintText(DrawList& out) {
  TextOp op;
  if (!BuildTextOp(op) || !ColorAlpha(op.color)) return;
  out.push_back(std::move(op));
}

Button::Button() {
  textFlags_ = kTextCenter | kTextVCenter | kTextSingleLine | kTextEndEllipsis;
}

// Pushed with the pointer moved off shows the hot colour, since releasing there would not click.
// An unset colour falls back from pushed to hot to normal.
std::wstring Button::TextColorName() const {
  if (!enabled_) return disabledTextColor_.empty() ? normalTextColor_ : disabledTextColor_;
  if (pushed_ && hot_) {
    if (!pushedTextColor_.empty()) return pushedTextColor_;
    if (!hotTextColor_.empty()) return hotTextColor_;
    return normalTextColor_;
  }
  if (hot_ || pushed_) return hotTextColor_.empty() ? normalTextColor_ : hotTextColor_;
  return normalTextColor_;
}

// Follows the same order as TextColorName: when DrawImage returns false, the next candidate is
// tried, ending with the normal image.
void Button::PaintStatusImage(DrawList& out) {
  if (!enabled_ && DrawImage(out, disabledImage_)) return;
  if (enabled_ && pushed_ && hot_ && DrawImage(out, pushedImage_)) return;
  if (enabled_ && (hot_ || pushed_) && DrawImage(out, hotImage_)) return;
  DrawImage(out, normalImage_);
}

void Button::OnMouseUp(Point p, bool inside) {
  // Read before the base handler runs, because that handler may change pushed_.
  const bool wasPushed = pushed_;
  Control::OnMouseUp(p, inside);
  if (wasPushed && inside && enabled_) Activate();
}

bool Button::IsTabStop() const { return enabled_ && name_ != kCloseButtonName; }

bool Button::OnKeyDown(Key key) {
  if (key != Key::kReturn && key != Key::kSpace) return false;
  return DoDefaultAction();
}

// Also serves OnKeyDown, so a disabled or hidden button reports the key as not handled.
bool Button::DoDefaultAction() {
  if (!enabled_ || !IsShown()) return false;
  Activate();
  return true;
}

void Button::Activate() { RaiseEvent(EventType::kClick); }

void CheckBox::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"selected") Selected(ParseBool(value));
  else if (name == L"selectednormalimage") selectedNormal_.Set(value);
  else if (name == L"selectedhotimage") selectedHot_.Set(value);
  else if (name == L"selectedpushedimage") selectedPushed_.Set(value);
  else if (name == L"selecteddisabledimage") selectedDisabled_.Set(value);
  else {
    Button::SetAttribute(name, value);
    return;
  }
  NeedUpdate();
}

void CheckBox::Selected(bool selected) {
  // Setting the current state again raises no event, so a handler may set it back to the same
  // value without looping.
  if (selected_ == selected) return;
  selected_ = selected;
  NeedUpdate();
  NotifyAccessible(AccessibleEvent::kStateChanged);
  RaiseEvent(EventType::kSelectChanged);
}

unsigned CheckBox::AccessibleStates() const {
  unsigned states = Button::AccessibleStates() | kAccessibleCheckable;
  return selected_ ? states | kAccessibleChecked : states;
}

void CheckBox::PaintStatusImage(DrawList& out) {
  if (!selected_) {
    Button::PaintStatusImage(out);
    return;
  }
  if (!enabled_ && DrawImage(out, selectedDisabled_)) return;
  if (enabled_ && pushed_ && hot_ && DrawImage(out, selectedPushed_)) return;
  if (enabled_ && (hot_ || pushed_) && DrawImage(out, selectedHot_)) return;
  if (DrawImage(out, selectedNormal_)) return;
  // With no usable selected image, the box looks like an unselected button instead of vanishing.
  Button::PaintStatusImage(out);
}

void CheckBox::Activate() {
  // The state flips first, so the selection event precedes the click and click handlers see the
  // new value.
  Selected(!selected_);
  Button::Activate();
}

}  // namespace tk
