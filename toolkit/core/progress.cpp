/*
 * Keeps a value inside a range and shows its share as a filled rectangle and a percentage. Both
 * setters go through Normalise, which the share calculations depend on.
 */
#include "toolkit/core/progress.h"

#include <algorithm>
#include <string>

#include "sys/text.h"

namespace tk {

Progress::Progress() { height_ = {Length::Kind::kFixed, 12}; }

void Progress::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"min") SetRange(ParseInteger(value), max_);
  else if (name == L"max") SetRange(min_, ParseInteger(value));
  else if (name == L"value") SetValue(ParseInteger(value));
  else if (name == L"hor") horizontal_ = ParseBool(value);
  else if (name == L"progressimage") progressImage_.Set(value);
  else {
    Label::SetAttribute(name, value);
    return;
  }
  NeedUpdate();
}

// Keeps min_ below max_, so the share never divides by zero. With the default max of 100, setting
// min to 200 moves max to 201 until a new max arrives.
void Progress::Normalise() {
  if (min_ >= max_) max_ = min_ + 1;
  value_ = std::clamp(value_, static_cast<double>(min_), static_cast<double>(max_));
}

void Progress::SetRange(int min, int max) {
  min_ = min;
  max_ = max;
  Normalise();
  NeedUpdate();
}

void Progress::SetValue(double value) {
  // Compared as rounded text, so moving from 36.6 to 36.9 in 0..100 stays "37%" and sends no
  // notification.
  const std::wstring before = AccessibleValue();
  value_ = value;
  Normalise();
  NeedUpdate();
  if (AccessibleValue() != before) NotifyAccessible(AccessibleEvent::kValueChanged);
}

std::wstring Progress::AccessibleValue() const {
  const double share = (value_ - min_) / (max_ - min_);
  return FormatWideText(L"%d%%", static_cast<int>(share * 100 + 0.5));
}

Rect Progress::FilledRect() const {
  double share = (value_ - min_) / (max_ - min_);
  Rect r = rect_;
  if (horizontal_) {
    // The cast rounds down: half of 101 pixels fills 50.
    r.right = r.left + static_cast<int>(rect_.Width() * share);
  } else {
    // A vertical bar grows upwards from its bottom edge.
    r.top = r.bottom - static_cast<int>(rect_.Height() * share);
  }
  return r;
}

void Progress::PaintStatusImage(DrawList& out) {
  Label::PaintStatusImage(out);
  Rect filled = FilledRect();
  if (filled.IsEmpty() || !progressImage_.IsSet()) return;
  // Draw the image over the filled part as if the control were that big.
  Rect saved = rect_;
  // DrawImage takes its target from rect_, so the control's own rectangle must be restored
  // afterwards.
  rect_ = filled;
  DrawImage(out, progressImage_);
  rect_ = saved;
}

}  // namespace tk
