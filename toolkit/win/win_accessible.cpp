/*
 * Presents a window's controls to accessibility clients through MSAA. The bridge answers the
 * request for the client area's object by creating one AccessibleObject, which it then reuses, and
 * it forwards control changes as WinEvents once that object exists. The object keeps no copy of
 * the controls: it asks the window for its current list and uses a control's position in it,
 * counted from 1, as the child id, with CHILDID_SELF for the client area. Clients may hold the
 * object longer than the window lives, so Detach cuts its link to the window, and methods that
 * need the window then return CO_E_OBJNOTCONNECTED.
 */
#include "toolkit/win/win_accessible.h"

#include <oleacc.h>

#include <string>
#include <vector>

#include "toolkit/base/weak_ptr.h"
#include "toolkit/core/control.h"
#include "toolkit/core/window.h"

namespace tk::win {

namespace {

// The few functions of oleacc.dll and oleaut32.dll the object needs, from
// the system folder only. Loaded once; never unloaded (see the header).
struct OleAccess {
  LRESULT(WINAPI* resultFromObject)(REFIID, WPARAM, LPUNKNOWN) = nullptr;
  HRESULT(WINAPI* createStdObject)(HWND, LONG, REFIID, void**) = nullptr;
  BSTR(WINAPI* allocString)(const OLECHAR*) = nullptr;
  // createStdObject is left out because only get_accParent uses it, and that method answers
  // S_FALSE without it.
  bool ok() const { return resultFromObject && allocString; }
};

HMODULE LoadSystemLibrary(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
  // GetSystemDirectoryW returns 0 on failure and the size it needs when the buffer is too short;
  // in both cases the folder text cannot be used.
  if (n == 0 || n >= MAX_PATH) return nullptr;
  std::wstring path = std::wstring(folder, n) + L"\\" + name;
  return ::LoadLibraryW(path.c_str());
}

template <typename Fn>
void LookUp(HMODULE module, const char* name, Fn& out) {
  // A library that did not load and an export that is not found both end as a null pointer, which
  // is what ok() and get_accParent test.
  out = module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
               : nullptr;
}

// Loaded on the UI thread at the first request; the object the function
// returns is filled once and only read afterwards.
const OleAccess& Ole() {
  // The static is initialised once, so a failed load is remembered too and not tried again.
  static const OleAccess access = [] {
    OleAccess a;
    HMODULE oleacc = LoadSystemLibrary(L"oleacc.dll");
    HMODULE oleaut = LoadSystemLibrary(L"oleaut32.dll");
    LookUp(oleacc, "LresultFromObject", a.resultFromObject);
    LookUp(oleacc, "CreateStdAccessibleObject", a.createStdObject);
    LookUp(oleaut, "SysAllocString", a.allocString);
    return a;
  }();
  return access;
}

// Empty text is reported as S_FALSE with a null string. Otherwise the caller receives a new BSTR
// and must free it. allocString is not tested here because OnGetObject creates the object only
// after ok() has passed.
HRESULT ReturnText(const std::wstring& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (text.empty()) return S_FALSE;
  *out = Ole().allocString(text.c_str());
  return *out ? S_OK : E_OUTOFMEMORY;
}

LONG MsaaRole(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::kWindow: return ROLE_SYSTEM_CLIENT;
    case AccessibleRole::kDialog: return ROLE_SYSTEM_DIALOG;
    case AccessibleRole::kPushButton: return ROLE_SYSTEM_PUSHBUTTON;
    case AccessibleRole::kCheckBox: return ROLE_SYSTEM_CHECKBUTTON;
    case AccessibleRole::kLink: return ROLE_SYSTEM_LINK;
    case AccessibleRole::kLabel: return ROLE_SYSTEM_STATICTEXT;
    case AccessibleRole::kProgressBar: return ROLE_SYSTEM_PROGRESSBAR;
    case AccessibleRole::kText: return ROLE_SYSTEM_TEXT;
    case AccessibleRole::kNone: break;
  }
  return ROLE_SYSTEM_CLIENT;
}

}  // namespace

// The client area's IAccessible; its children are simple elements.
class AccessibleObject final : public IAccessible {
 public:
  AccessibleObject(Window* window, HWND hwnd) : window_(window), hwnd_(hwnd) {}

  void Detach() { window_ = nullptr; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // The count is copied to a local because refs_ no longer exists after the delete.
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch: no type information; clients use the vtable.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (!window_) return CO_E_OBJNOTCONNECTED;
    if (!Ole().createStdObject) return S_FALSE;
    // The parent of the client area is the system's standard object for the whole window, which
    // also supplies the title bar and frame.
    return Ole().createStdObject(hwnd_, OBJID_WINDOW, __uuidof(IDispatch),
                                 reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (!count) return E_POINTER;
    if (!window_) return CO_E_OBJNOTCONNECTED;
    *count = static_cast<LONG>(Controls().size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    Control* c = nullptr;
    HRESULT hr = Resolve(child, c);
    if (FAILED(hr)) return hr;
    // For a valid control id, S_FALSE with a null pointer tells the client to keep using this
    // object together with the id. The client area is not its own child, so CHILDID_SELF is
    // refused.
    return c ? S_FALSE : E_INVALIDARG;  // children are simple elements
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    Control* c = nullptr;
    HRESULT hr = Resolve(child, c);
    if (FAILED(hr)) return hr;
    // A successful Resolve implies that window_ is set, so it can be used here without another
    // test; the other methods rely on the same rule.
    return ReturnText(c ? c->AccessibleName() : window_->Title(), name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    Control* c = nullptr;
    HRESULT hr = Resolve(child, c);
    if (FAILED(hr)) return hr;
    return ReturnText(c ? c->AccessibleValue() : std::wstring(), value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    Control* c = nullptr;
    HRESULT hr = Resolve(child, c);
    // No descriptions are offered, but a bad id or a detached window is still reported as an error
    // first.
    return FAILED(hr) ? hr : ReturnText(std::wstring(), text);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!role) return E_POINTER;
    Control* c = nullptr;
    HRESULT hr = Resolve(child, c);
    if (FAILED(hr)) return hr;
    role->vt = VT_I4;
    role->lVal = MsaaRole(c ? c->Role() : window_->Role());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!state) return E_POINTER;
    Control* c = nullptr;
    HRESULT hr = Resolve(child, c);
    if (FAILED(hr)) return hr;
    state->vt = VT_I4;
    // A control reports its own state flags, while the client area has only the Win32 focus to
    // report.
    state->lVal = c ? MsaaState(c) : (::GetFocus() == hwnd_ ? STATE_SYSTEM_FOCUSED : 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override {
    return ReturnText(std::wstring(), help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
    if (file) *file = nullptr;
    if (topic) *topic = -1;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    Control* c = nullptr;
    HRESULT hr = Resolve(child, c);
    if (FAILED(hr)) return hr;
    // The close cross answers to Esc.
    return ReturnText(c && c->Name() == kCloseButtonName ? L"Esc" : L"", shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (!focus) return E_POINTER;
    focus->vt = VT_EMPTY;
    if (!window_) return CO_E_OBJNOTCONNECTED;
    if (::GetFocus() != hwnd_) return S_FALSE;
    focus->vt = VT_I4;
    // When the window has the focus but no control does, IdOf(null) yields CHILDID_SELF and the
    // client area itself is reported.
    focus->lVal = IdOf(window_->Focused());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (!selection) return E_POINTER;
    selection->vt = VT_EMPTY;
    return window_ ? S_FALSE : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    Control* c = nullptr;
    HRESULT hr = Resolve(child, c);
    if (FAILED(hr)) return hr;
    if (!c || !c->HasDefaultAction()) return ReturnText(std::wstring(), action);
    switch (c->Role()) {
      case AccessibleRole::kCheckBox:
        // The text names what the action would do next, so a checked box answers "Uncheck".
        return ReturnText(c->AccessibleStates() & kAccessibleChecked ? L"Uncheck" : L"Check", action);
      case AccessibleRole::kLink: return ReturnText(L"Jump", action);
      default: return ReturnText(L"Press", action);
    }
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    Control* c = nullptr;
    HRESULT hr = Resolve(child, c);
    if (FAILED(hr)) return hr;
    // Only the focus flag is acted on. Other selection flags combined with it are ignored, and
    // without it nothing happens.
    if (!c || !(flags & SELFLAG_TAKEFOCUS) || !c->IsTabStop() || !c->IsShown()) return S_FALSE;
    c->SetFocus();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    if (!left || !top || !width || !height) return E_POINTER;
    Control* c = nullptr;
    HRESULT hr = Resolve(child, c);
    if (FAILED(hr)) return hr;
    const Rect window = window_->Host() ? window_->Host()->Bounds() : Rect{};
    // Control positions are relative to the window, so the window's origin is added: a control at
    // 10,20 in a window at 100,200 is reported at 110,220.
    const Rect r = c ? c->GetPos().Offset(window.left, window.top) : window;
    *left = r.left;
    *top = r.top;
    *width = r.Width();
    *height = r.Height();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    end->vt = VT_EMPTY;
    Control* c = nullptr;
    HRESULT hr = Resolve(start, c);
    if (FAILED(hr)) return hr;
    const LONG count = static_cast<LONG>(Controls().size());
    // Zero stands for no target. The children form one flat list, so up and down act like previous
    // and next. With 5 controls, next from 5 gives 6 and previous from 1 gives 0; both fall
    // outside 1 to 5 and return S_FALSE, as does asking for the last child of an empty list.
    LONG target = 0;
    if (!c && direction == NAVDIR_FIRSTCHILD) target = 1;
    else if (!c && direction == NAVDIR_LASTCHILD) target = count;
    else if (c && (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN)) target = IdOf(c) + 1;
    else if (c && (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP)) target = IdOf(c) - 1;
    if (target < 1 || target > count) return S_FALSE;
    end->vt = VT_I4;
    end->lVal = target;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
    if (!hit) return E_POINTER;
    hit->vt = VT_EMPTY;
    if (!window_) return CO_E_OBJNOTCONNECTED;
    const Rect window = window_->Host() ? window_->Host()->Bounds() : Rect{};
    if (!window.Contains({static_cast<int>(x), static_cast<int>(y)})) return S_FALSE;
    // This is the reverse of accLocation: the point 110,220 in a window at 100,200 becomes 10,20,
    // which can be compared with GetPos.
    const Point p{static_cast<int>(x) - window.left, static_cast<int>(y) - window.top};
    hit->vt = VT_I4;
    // A point inside the window but on no shown control belongs to the client area.
    hit->lVal = CHILDID_SELF;
    std::vector<Control*> controls = Controls();
    // The last match is the innermost one in document order.
    for (std::size_t i = 0; i < controls.size(); ++i) {
      if (controls[i]->IsShown() && controls[i]->GetPos().Contains(p))
        hit->lVal = static_cast<LONG>(i + 1);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    Control* c = nullptr;
    HRESULT hr = Resolve(child, c);
    if (FAILED(hr)) return hr;
    // A child without an action gets a different error from one whose action is merely unavailable
    // now because it, or the host, is hidden or disabled.
    if (!c || !c->HasDefaultAction()) return DISP_E_MEMBERNOTFOUND;
    WindowHost* host = window_->Host();
    if (!c->IsShown() || !c->IsEnabled() || !host || !host->IsEnabled()) return E_FAIL;
    // Answered first, acted on from the loop: the action may open a popup
    // or close the window, which must not run inside the client's call.
    const LONG id = IdOf(c);
    // The weak pointer makes the task do nothing if the window is gone by then. The lambda carries
    // the id instead of the control pointer, because the control may have been deleted before the
    // task runs.
    host->PostDelayed(BindWeak(window_->GetWeakPtr(),
                               [id](Window& w) {
                                 std::vector<Control*> controls = w.AccessibleControls();
                                 // The list is fetched anew and may have become shorter, so the id
                                 // is checked again before it is used as an index.
                                 if (id >= 1 && id <= static_cast<LONG>(controls.size()))
                                   w.DoAccessibleAction(controls[id - 1]);
                               }),
                      0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

  // Gives the 1-based position in the current list. Null, a detached window and a control that is
  // not listed all give CHILDID_SELF, so callers that need a real child must test for it, as
  // OnAccessibleEvent does.
  LONG IdOf(const Control* control) const {
    if (!control || !window_) return CHILDID_SELF;
    std::vector<Control*> controls = Controls();
    for (std::size_t i = 0; i < controls.size(); ++i)
      if (controls[i] == control) return static_cast<LONG>(i + 1);
    return CHILDID_SELF;
  }

 private:
  // Private, so that the object can end only through Release, when the last reference goes.
  ~AccessibleObject() = default;

  // Fetched again at each use, so ids follow the window's present controls. The pointers should
  // not be kept beyond the current call.
  std::vector<Control*> Controls() const {
    return window_ ? window_->AccessibleControls() : std::vector<Control*>{};
  }

  // The control a child id names (null for the client area itself).
  HRESULT Resolve(const VARIANT& child, Control*& out) const {
    // The output is null unless a control was found, so S_OK with null means the client area. With
    // 3 controls, ids 1 to 3 map to indexes 0 to 2, while 4 and -1 are rejected.
    out = nullptr;
    if (!window_) return CO_E_OBJNOTCONNECTED;
    if (child.vt != VT_I4) return E_INVALIDARG;
    if (child.lVal == CHILDID_SELF) return S_OK;
    std::vector<Control*> controls = Controls();
    if (child.lVal < 1 || child.lVal > static_cast<LONG>(controls.size())) return E_INVALIDARG;
    out = controls[child.lVal - 1];
    return S_OK;
  }

  static LONG MsaaState(const Control* c) {
    const unsigned s = c->AccessibleStates();
    LONG state = 0;
    if (s & kAccessibleFocusable) state |= STATE_SYSTEM_FOCUSABLE;
    if (s & kAccessibleFocused) state |= STATE_SYSTEM_FOCUSED;
    if (s & kAccessibleChecked) state |= STATE_SYSTEM_CHECKED;
    if (s & kAccessibleDisabled) state |= STATE_SYSTEM_UNAVAILABLE;
    // One toolkit flag sets two MSAA states here, so a hidden control is also reported as off
    // screen.
    if (s & kAccessibleInvisible) state |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
    if (s & kAccessibleReadOnly) state |= STATE_SYSTEM_READONLY;
    // There is no flag for this one; it follows from the role.
    if (c->Role() == AccessibleRole::kLink) state |= STATE_SYSTEM_LINKED;
    return state;
  }

  Window* window_;  // null once detached
  HWND hwnd_;
  // Starts at 1 for the bridge's own reference, which WinAccessibleBridge::Detach gives back.
  ULONG refs_ = 1;
};

WinAccessibleBridge::WinAccessibleBridge(Window& window, HWND hwnd) : window_(&window), hwnd_(hwnd) {
  window.SetAccessibilityObserver(this);
}

WinAccessibleBridge::~WinAccessibleBridge() { Detach(); }

// Can be called more than once, as the destructor does after an explicit call, because each
// pointer is cleared. The observer is removed first so that no event arrives during the teardown.
// The object is cut off before it is released, since clients may keep it alive, and com_ is
// dropped last, once the bridge's reference is gone.
void WinAccessibleBridge::Detach() {
  if (window_) window_->SetAccessibilityObserver(nullptr);
  window_ = nullptr;
  if (object_) {
    object_->Detach();
    object_->Release();
    object_ = nullptr;
  }
  com_.reset();
}

bool WinAccessibleBridge::OnGetObject(WPARAM wparam, LPARAM lparam, LRESULT& result) {
  // OBJID_CLIENT is a negative 32-bit value, and a 64-bit lparam may hold it with or without sign
  // extension. Cutting it to LONG makes both forms compare equal. False means that the request was
  // not answered and result is untouched.
  if (!window_ || static_cast<LONG>(lparam) != OBJID_CLIENT) return false;
  if (!Ole().ok()) return false;
  if (!com_) com_ = std::make_unique<ComScope>();
  // Made at the first request and kept, so later requests get the same object. Its existence also
  // switches on the events below.
  if (!object_) object_ = new AccessibleObject(window_, hwnd_);
  result = Ole().resultFromObject(__uuidof(IAccessible), wparam, object_);
  return true;
}

void WinAccessibleBridge::OnAccessibleEvent(Control* control, AccessibleEvent event) {
  // Nobody asked yet: nobody listens.
  if (!object_ || !control) return;
  const LONG id = object_->IdOf(control);
  // The control is not in the accessible list; sending the event anyway would attribute it to the
  // client area.
  if (id == CHILDID_SELF) return;
  DWORD winEvent = 0;
  switch (event) {
    case AccessibleEvent::kFocus: winEvent = EVENT_OBJECT_FOCUS; break;
    case AccessibleEvent::kStateChanged: winEvent = EVENT_OBJECT_STATECHANGE; break;
    case AccessibleEvent::kShowingChanged:
      // One toolkit event covers both directions, so the control must already be in its new state
      // when it is raised.
      winEvent = control->IsShown() ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE;
      break;
    case AccessibleEvent::kNameChanged: winEvent = EVENT_OBJECT_NAMECHANGE; break;
    case AccessibleEvent::kValueChanged: winEvent = EVENT_OBJECT_VALUECHANGE; break;
  }
  ::NotifyWinEvent(winEvent, hwnd_, OBJID_CLIENT, id);
}

}  // namespace tk::win
