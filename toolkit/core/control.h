// The base of every control: identity, size rules, look, state and events.
//
// Thread: UI thread only. Ownership: a container owns its children; the
// window owns the root. A control reaches its window through ControlSite,
// which is null until the control is attached to a window.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/core/accessibility.h"
#include "toolkit/core/control_site.h"
#include "toolkit/core/draw_ops.h"
#include "toolkit/core/events.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/image_description.h"
#include "toolkit/core/value_syntax.h"

namespace tk {

// The name of a window's close cross: the toolkit's default handler closes
// the window with it, and Esc presses it.
inline constexpr wchar_t kCloseButtonName[] = L"closebtn";

enum class VAlign { kTop, kCenter, kBottom };
enum class HAlign { kLeft, kCenter, kRight };

// A parsed image attribute together with the text it came from.
struct ImageAttribute {
  std::wstring text;
  ImageDescription description;
  bool IsSet() const { return !description.file.empty(); }
  void Set(const std::wstring& value) {
    text = value;
    description = ParseImageDescription(value);
  }
};

class Control {
 public:
  Control();
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  virtual std::wstring TypeName() const { return L"Control"; }

  // --- tree ---
  Control* Parent() const { return parent_; }
  void SetParent(Control* parent) { parent_ = parent; }
  virtual int ChildCount() const { return 0; }
  virtual Control* ChildAt(int index) const { return nullptr; }
  // Attaches this control (and its children) to a window, or detaches it.
  virtual void AttachSite(ControlSite* site) { site_ = site; }

  // --- attributes (as in a layout file; unknown names are ignored) ---
  virtual void SetAttribute(const std::wstring& name, const std::wstring& value);
  // Applies attribute-list text: name="value" name2="value2".
  void ApplyAttributeList(const std::wstring& list);

  const std::wstring& Name() const { return name_; }
  virtual std::wstring GetText() const { return text_; }
  virtual void SetText(const std::wstring& text);
  const std::wstring& ToolTip() const { return tooltip_; }
  void SetToolTip(const std::wstring& text) { tooltip_ = text; }
  CursorType Cursor() const { return cursor_; }

  bool IsVisible() const { return visible_; }
  virtual void SetVisible(bool visible);
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool TakesMouse() const { return mouse_; }

  // --- layout ---
  const Length& WidthRule() const { return width_; }
  const Length& HeightRule() const { return height_; }
  void SetFixedWidth(int px) { width_ = {Length::Kind::kFixed, px}; }
  void SetFixedHeight(int px) { height_ = {Length::Kind::kFixed, px}; }
  const Rect& Margin() const { return margin_; }
  VAlign VerticalAlign() const { return valign_; }
  HAlign HorizontalAlign() const { return halign_; }
  // The content size used for "auto" lengths: the larger of the text's
  // extent and the background image's size.
  virtual Size EstimateSize(Size available);
  // Places the control (window pixels) and arranges its children.
  virtual void SetPos(const Rect& rect) { rect_ = rect; }
  const Rect& GetPos() const { return rect_; }

  // --- painting ---
  void Paint(DrawList& out);
  void SetAlpha(std::uint8_t alpha);
  std::uint8_t Alpha() const { return alpha_; }
  const Size& BorderRound() const { return borderRound_; }
  void SetBorderRound(Size round) { borderRound_ = round; }

  // --- input ---
  // The deepest visible control at `p` that takes the mouse, or null.
  virtual Control* FindControlAt(Point p);
  // Buttons, check boxes and text boxes never start a window drag.
  virtual bool ExcludedFromDrag() const { return false; }
  // Takes the focus when pressed with the mouse (a text box).
  virtual bool WantsFocus() const { return false; }
  // Acts on the keyboard, so Tab stops here while it is shown and enabled.
  virtual bool IsTabStop() const { return WantsFocus(); }
  // Visible, and every container above it visible too.
  bool IsShown() const;
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();
  virtual void OnMouseDown(Point p);
  virtual void OnMouseMove(Point p) {}
  // `inside`: the pointer is still over this control.
  virtual void OnMouseUp(Point p, bool inside);
  // Returns true when the control scrolled (or otherwise used the wheel).
  virtual bool OnMouseWheel(int delta) { return false; }
  // A key while this control has the focus; true when it was used.
  virtual bool OnKeyDown(Key key) { return false; }
  // What a completed click does (press a button, toggle a check box); the
  // keyboard and assistive technologies come here as the mouse does.
  // False when the control has no action or cannot act now.
  virtual bool DoDefaultAction() { return false; }
  virtual void OnFocusChanged(bool focused) {}
  void SetFocus();

  // --- accessibility ---
  // The role assistive technologies see: the control's own, or the one the
  // skin gives with "accessiblerole" ("link", "button", "label", "none").
  AccessibleRole Role() const { return roleOverridden_ ? roleOverride_ : NativeRole(); }
  // "accessiblename" from the skin, else the text, else the tooltip (so an
  // image-only close cross is called by its tooltip).
  virtual std::wstring AccessibleName() const;
  // AccessibleState bits.
  virtual unsigned AccessibleStates() const;
  // A progress percentage, a text box's text; empty for the others.
  virtual std::wstring AccessibleValue() const { return {}; }
  // Buttons, links and check boxes: DoDefaultAction does a click.
  bool HasDefaultAction() const;

  // --- events ---
  // Handlers for events raised by this control or any control inside it.
  void AttachBubbledEvent(EventType type, EventHandler handler);
  // Runs the handlers of this control, then those of each ancestor from the
  // nearest up; a handler returning false stops it. An event nobody
  // stopped goes to the window's default handling. Returns true when the
  // event was not stopped.
  bool RaiseEvent(EventType type);

 protected:
  virtual AccessibleRole NativeRole() const { return AccessibleRole::kNone; }
  void NotifyAccessible(AccessibleEvent event);

  virtual void PaintBackground(DrawList& out);
  virtual void PaintStatusImage(DrawList& out);
  virtual void PaintText(DrawList& out) {}
  virtual void PaintBorder(DrawList& out);
  virtual void PaintChildren(DrawList& out) {}

  // Adds an image op for `image` over this control (or its "dest" part).
  // Returns false when the image could not be drawn.
  bool DrawImage(DrawList& out, const ImageAttribute& image, std::uint8_t alpha = 255);
  // The image's size, or its "source" part's size when one is given.
  Size ImageContentSize(const ImageAttribute& image);
  Color ResolveColor(const std::wstring& name) const;
  void NeedUpdate();

  std::wstring name_;
  std::wstring text_;
  std::wstring tooltip_;
  Control* parent_ = nullptr;
  ControlSite* site_ = nullptr;
  Rect rect_;
  Length width_;
  Length height_;
  Rect margin_;
  VAlign valign_ = VAlign::kTop;
  HAlign halign_ = HAlign::kLeft;
  bool visible_ = true;
  bool enabled_ = true;
  bool mouse_ = true;
  bool hot_ = false;
  bool pushed_ = false;
  CursorType cursor_ = CursorType::kArrow;
  std::wstring bkColor_;
  std::wstring borderColor_;
  Rect borderSize_;
  Size borderRound_;
  ImageAttribute bkImage_;
  ImageAttribute normalImage_, hotImage_, pushedImage_, disabledImage_;
  std::uint8_t alpha_ = 255;
  std::wstring accessibleName_;

 private:
  AccessibleRole roleOverride_ = AccessibleRole::kNone;  // kNone: not overridden
  bool roleOverridden_ = false;
  std::map<EventType, std::vector<EventHandler>> bubbledHandlers_;
};

}  // namespace tk
