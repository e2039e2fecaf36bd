// Progress bar: the "bkimage" is the track, the "progressimage" is
// stretched over the filled share (value - min) / (max - min).
#pragma once

#include "toolkit/core/label.h"

namespace tk {

class Progress : public Label {
 public:
  Progress();
  std::wstring TypeName() const override { return L"Progress"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  double Value() const { return value_; }
  // Held inside min..max.
  void SetValue(double value);
  void SetRange(int min, int max);
  // The filled part in window pixels.
  Rect FilledRect() const;
  // The filled share as a whole percentage, "37%".
  std::wstring AccessibleValue() const override;

 protected:
  AccessibleRole NativeRole() const override { return AccessibleRole::kProgressBar; }
  void PaintStatusImage(DrawList& out) override;

 private:
  void Normalise();
  int min_ = 0;
  int max_ = 100;
  double value_ = 0;
  bool horizontal_ = true;
  ImageAttribute progressImage_;
};

}  // namespace tk
