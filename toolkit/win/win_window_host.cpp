#include "toolkit/win/win_window_host.h"

#include <algorithm>
#include <cmath>

#include <commctrl.h>

#include "toolkit/core/draw_ops.h"
#include "toolkit/win/gdiplus_painter.h"

namespace tk::win {
namespace {

constexpr UINT kPaintMessage = WM_APP + 20;
const wchar_t kDefaultClassName[] = L"TkWindow";

LPCWSTR CursorId(CursorType cursor) {
  switch (cursor) {
    case CursorType::kHand: return IDC_HAND;
    case CursorType::kIBeam: return IDC_IBEAM;
    case CursorType::kArrow: break;
  }
  return IDC_ARROW;
}

Key KeyFromVirtualKey(WPARAM vk) {
  switch (vk) {
    case VK_UP: return Key::kUp;
    case VK_DOWN: return Key::kDown;
    case VK_PRIOR: return Key::kPageUp;
    case VK_NEXT: return Key::kPageDown;
    case VK_HOME: return Key::kHome;
    case VK_END: return Key::kEnd;
    case VK_RETURN: return Key::kReturn;
    case VK_SPACE: return Key::kSpace;
    case VK_TAB: return Key::kTab;
    case VK_ESCAPE: return Key::kEscape;
  }
  return Key::kOther;
}

// Signed coordinates packed in a message's lparam (negative on monitors
// left of or above the primary one).
int LowSigned(LPARAM lparam) { return static_cast<short>(LOWORD(lparam)); }
int HighSigned(LPARAM lparam) { return static_cast<short>(HIWORD(lparam)); }
Point PointFromLParam(LPARAM lparam) { return {LowSigned(lparam), HighSigned(lparam)}; }
POINT ScreenPointFromLParam(LPARAM lparam) { return {LowSigned(lparam), HighSigned(lparam)}; }

// The DPI of the monitor the window is on (per-monitor aware process,
// Windows 10 1607 on), else the system DPI, as a scale over 96.
double DpiScaleOf(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  UINT dpi = getDpiForWindow ? getDpiForWindow(hwnd) : 0;
  if (dpi == 0) {
    HDC screen = ::GetDC(nullptr);
    dpi = screen ? static_cast<UINT>(::GetDeviceCaps(screen, LOGPIXELSX)) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
  }
  return dpi >= 96 ? dpi / 96.0 : 1.0;
}

// One window class per toolkit class name; registering twice is harmless.
void RegisterWindowClass(const std::wstring& name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = name.c_str();
  ::RegisterClassExW(&wc);
}

}  // namespace

WinWindowHost::WinWindowHost(Window& window, HWND owner, bool layered, FontCache& fonts,
                             std::shared_ptr<UiTaskQueue> tasks)
    : window_(window), fonts_(fonts), tasks_(std::move(tasks)), owner_(owner), layered_(layered) {}

std::unique_ptr<WinWindowHost> WinWindowHost::Create(Window& window, Window* owner,
                                                     const WindowCreateParams& params,
                                                     FontCache& fonts,
                                                     std::shared_ptr<UiTaskQueue> tasks) {
  HWND ownerHwnd = HwndOf(owner);
  std::unique_ptr<WinWindowHost> host(
      new WinWindowHost(window, ownerHwnd, params.layered, fonts, std::move(tasks)));
  std::wstring className = window.WindowClassName();
  if (className.empty()) className = kDefaultClassName;
  RegisterWindowClass(className, &WinWindowHost::WindowProc);
  DWORD exStyle = params.exStyle | (params.layered ? WS_EX_LAYERED : 0);
  // Created empty: the Window sets the bounds once the host is in place.
  HWND hwnd = ::CreateWindowExW(exStyle, className.c_str(), params.title.c_str(), params.style, 0,
                                0, 0, 0, ownerHwnd, nullptr, ::GetModuleHandleW(nullptr), host.get());
  if (!hwnd) return nullptr;
  host->accessible_ = std::make_unique<WinAccessibleBridge>(window, hwnd);
  host->scale_ = DpiScaleOf(hwnd);
  window.SetScale(host->scale_);
  host->ready_ = true;
  return host;
}

WinWindowHost::~WinWindowHost() {
  // Deleted while its window still exists (the program deleted the Window
  // itself): the window goes without calling back into the Window.
  if (accessible_) accessible_->Detach();
  if (hwnd_) {
    HWND hwnd = hwnd_;
    hwnd_ = nullptr;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    tooltip_.reset();
    ::DestroyWindow(hwnd);
  }
}

HWND WinWindowHost::HwndOf(const Window* window) {
  if (!window) return nullptr;
  auto* host = dynamic_cast<WinWindowHost*>(window->Host());
  return host ? host->hwnd_ : nullptr;
}

LRESULT CALLBACK WinWindowHost::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* host = static_cast<WinWindowHost*>(create->lpCreateParams);
    host->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
  }
  auto* host = reinterpret_cast<WinWindowHost*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (host) {
    LRESULT result = 0;
    if (host->Handle(message, wparam, lparam, result)) return result;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

bool WinWindowHost::Handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_NCCALCSIZE:
      // The client area is the whole window: no system frame or caption.
      result = 0;
      return true;
    case WM_NCPAINT:
      result = 0;
      return true;
    case WM_NCACTIVATE:
      // Nothing of the system frame is drawn on (de)activation.
      result = TRUE;
      return true;
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_NCHITTEST: {
      if (!ready_) return false;
      POINT screen = ScreenPointFromLParam(lparam);
      HitArea area = window_.HitTest(ScreenToWindow(screen));
      result = area == HitArea::kCaption ? HTCAPTION : area == HitArea::kClient ? HTCLIENT : HTNOWHERE;
      return true;
    }
    case WM_SIZE:
      if (ready_ && wparam != SIZE_MINIMIZED) {
        Invalidate({});
        window_.OnResized({ToLayout(LOWORD(lparam)), ToLayout(HIWORD(lparam))});
      }
      result = 0;
      return true;
    case kPaintMessage:
      Render();
      result = 0;
      return true;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(hwnd_, &ps);
      if (!layered_) {
        if (!painted_ || paintPending_) Render();
        surface_.Blit(dc);
      }
      ::EndPaint(hwnd_, &ps);
      result = 0;
      return true;
    }
    case WM_SETCURSOR:
      if (LOWORD(lparam) != HTCLIENT) return false;
      ::SetCursor(::LoadCursorW(nullptr, CursorId(cursor_)));
      result = TRUE;
      return true;
    case WM_MOUSEMOVE:
      TrackLeave(false);
      result = 0;
      window_.OnMouseMove(ClientToLayout(lparam));
      return true;
    case WM_NCMOUSEMOVE: {
      // Over the drag area the system reports non-client moves; the core
      // still needs them to clear the hot control.
      TrackLeave(true);
      POINT screen = ScreenPointFromLParam(lparam);
      window_.OnMouseMove(ScreenToWindow(screen));
      return false;
    }
    case WM_MOUSELEAVE:
    case WM_NCMOUSELEAVE: {
      tracking_ = false;
      result = 0;
      // Passing between the client area and the drag area (non-client)
      // reports a leave too; the pointer has not left the window then.
      POINT p;
      if (::GetCursorPos(&p) && ::WindowFromPoint(p) == hwnd_) {
        TrackLeave(::SendMessageW(hwnd_, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) != HTCLIENT);
        return true;
      }
      window_.OnMouseLeave();
      return true;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      ::SetCapture(hwnd_);
      result = 0;
      window_.OnMouseDown(ClientToLayout(lparam));
      return true;
    case WM_LBUTTONUP:
      if (::GetCapture() == hwnd_) ::ReleaseCapture();
      result = 0;
      window_.OnMouseUp(ClientToLayout(lparam));
      return true;
    case WM_MOUSEWHEEL: {
      POINT screen = ScreenPointFromLParam(lparam);
      result = 0;
      window_.OnMouseWheel(ScreenToWindow(screen), static_cast<short>(HIWORD(wparam)));
      return true;
    }
    case WM_KEYDOWN:
      result = 0;
      window_.OnKeyDown(KeyFromVirtualKey(wparam), ::GetKeyState(VK_SHIFT) < 0);
      return true;
    case WM_CLOSE:
      // Alt+F4, the taskbar, SC_CLOSE: the Window decides (the program may
      // keep the window); it is never destroyed here directly.
      result = 0;
      window_.OnCloseRequest();
      return true;
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI (or the setting changed): the
      // window keeps its layout size, so it takes the rectangle the
      // system proposes for the new DPI and paints at it.
      scale_ = std::max(1.0, LOWORD(wparam) / 96.0);
      window_.SetScale(scale_);
      const RECT* r = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      Invalidate({});
      result = 0;
      return true;
    }
    case WM_GETOBJECT:
      return accessible_ && accessible_->OnGetObject(wparam, lparam, result);
    case WM_DESTROY:
      if (accessible_) accessible_->Detach();
      tooltip_.reset();
      result = 0;
      if (ready_) window_.OnDestroyed();
      return true;
    case WM_NCDESTROY: {
      HWND hwnd = hwnd_;
      hwnd_ = nullptr;
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      ::DefWindowProcW(hwnd, message, wparam, lparam);
      result = 0;
      // The window's last message: this may delete the Window and this
      // host. A window that failed during creation never reached the Window.
      if (ready_) window_.OnFinalMessage();
      return true;
    }
  }
  return false;
}

Point WinWindowHost::ScreenToWindow(POINT screen) const {
  RECT r{};
  ::GetWindowRect(hwnd_, &r);
  return {ToLayout(screen.x - r.left), ToLayout(screen.y - r.top)};
}

Point WinWindowHost::ClientToLayout(LPARAM lparam) const {
  Point p = PointFromLParam(lparam);
  return {ToLayout(p.x), ToLayout(p.y)};
}

int WinWindowHost::ToDevice(int v) const { return static_cast<int>(std::lround(v * scale_)); }

int WinWindowHost::ToLayout(int v) const {
  return static_cast<int>(std::floor(v / scale_));
}

void WinWindowHost::TrackLeave(bool nonClient) {
  if (tracking_) return;
  TRACKMOUSEEVENT tme{};
  tme.cbSize = sizeof(tme);
  tme.dwFlags = TME_LEAVE | (nonClient ? TME_NONCLIENT : 0);
  tme.hwndTrack = hwnd_;
  tracking_ = ::TrackMouseEvent(&tme) != FALSE;
}

void WinWindowHost::Invalidate(const Rect&) {
  // The whole window is repainted: a layered window is updated as one
  // bitmap, and one paint covers any number of invalidations.
  if (paintPending_ || !hwnd_) return;
  paintPending_ = true;
  ::PostMessageW(hwnd_, kPaintMessage, 0, 0);
}

void WinWindowHost::Render() {
  paintPending_ = false;
  if (!hwnd_ || ::IsIconic(hwnd_)) return;
  RECT r{};
  ::GetWindowRect(hwnd_, &r);
  Gdiplus::Bitmap* target = surface_.Begin({r.right - r.left, r.bottom - r.top});
  if (!target) return;
  DrawList ops;
  window_.Paint(ops);
  {
    GdiplusPainter painter(*target, fonts_, scale_);
    Replay(ops, painter);
  }
  painted_ = true;
  if (layered_) surface_.Present(hwnd_);
  else ::InvalidateRect(hwnd_, nullptr, FALSE);
}

void WinWindowHost::SetCursor(CursorType cursor) {
  cursor_ = cursor;
  POINT p;
  if (hwnd_ && ::GetCursorPos(&p) && ::WindowFromPoint(p) == hwnd_)
    ::SetCursor(::LoadCursorW(nullptr, CursorId(cursor)));
}

void WinWindowHost::ShowToolTip(const std::wstring& text, const Rect& anchor) {
  if (!hwnd_) return;
  if (!tooltip_) {
    if (text.empty()) return;
    tooltip_.reset(::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                     WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                     ::GetModuleHandleW(nullptr), nullptr));
    if (!tooltip_) return;
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_IDISHWND;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    tool.lpszText = const_cast<wchar_t*>(L"");
    ::SendMessageW(tooltip_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageW(tooltip_.get(), TTM_SETMAXTIPWIDTH, 0, 400);
  }
  TOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.hwnd = hwnd_;
  tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
  if (text.empty()) {
    ::SendMessageW(tooltip_.get(), TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    return;
  }
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(tooltip_.get(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  // Below the control, at the pointer's column.
  RECT r{};
  ::GetWindowRect(hwnd_, &r);
  POINT cursor{r.left + ToDevice(anchor.left), r.top + ToDevice(anchor.top)};
  ::GetCursorPos(&cursor);
  ::SendMessageW(tooltip_.get(), TTM_TRACKPOSITION, 0,
                 MAKELPARAM(cursor.x, r.top + ToDevice(anchor.bottom) + 2));
  ::SendMessageW(tooltip_.get(), TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

void WinWindowHost::BeginMoveDrag(Point windowPoint) {
  if (!hwnd_) return;
  // The system's move loop, started after the core's call has returned.
  RECT r{};
  ::GetWindowRect(hwnd_, &r);
  if (::GetCapture() == hwnd_) ::ReleaseCapture();
  ::PostMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION,
                 MAKELPARAM(r.left + windowPoint.x, r.top + windowPoint.y));
}

void WinWindowHost::Show(bool show, bool activate) {
  if (!hwnd_) return;
  if (show && (!painted_ || paintPending_)) Render();  // never show an empty window
  ::ShowWindow(hwnd_, show ? (activate ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
  if (show && activate) ::SetForegroundWindow(hwnd_);
}

void WinWindowHost::Enable(bool enable) {
  if (hwnd_) ::EnableWindow(hwnd_, enable ? TRUE : FALSE);
}

bool WinWindowHost::IsEnabled() const { return hwnd_ && ::IsWindowEnabled(hwnd_); }

void WinWindowHost::Focus() {
  if (!hwnd_) return;
  ::SetForegroundWindow(hwnd_);
  ::SetFocus(hwnd_);
}

void WinWindowHost::SetBounds(const Rect& r) {
  if (!hwnd_) return;
  // The core's rectangles are layout pixels; the system's are device pixels.
  ::SetWindowPos(hwnd_, nullptr, ToDevice(r.left), ToDevice(r.top), ToDevice(r.Width()),
                 ToDevice(r.Height()), SWP_NOZORDER | SWP_NOACTIVATE);
  // WM_SIZE has told the Window already unless the size did not change.
  RECT now{};
  ::GetWindowRect(hwnd_, &now);
  window_.OnResized({ToLayout(now.right - now.left), ToLayout(now.bottom - now.top)});
}

Rect WinWindowHost::Bounds() const {
  RECT r{};
  if (hwnd_) ::GetWindowRect(hwnd_, &r);
  return RectFromXYWH(ToLayout(r.left), ToLayout(r.top), ToLayout(r.right - r.left),
                      ToLayout(r.bottom - r.top));
}

bool WinWindowHost::IsMinimized() const { return hwnd_ && ::IsIconic(hwnd_); }

Rect WinWindowHost::WorkArea() const {
  HWND reference = (owner_ && ::IsWindow(owner_)) ? owner_ : hwnd_;
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  HMONITOR monitor = ::MonitorFromWindow(reference, MONITOR_DEFAULTTONEAREST);
  if (!monitor || !::GetMonitorInfoW(monitor, &info)) {
    RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return {ToLayout(work.left), ToLayout(work.top), ToLayout(work.right), ToLayout(work.bottom)};
  }
  return {ToLayout(info.rcWork.left), ToLayout(info.rcWork.top), ToLayout(info.rcWork.right),
          ToLayout(info.rcWork.bottom)};
}

void WinWindowHost::SetTitle(const std::wstring& title) {
  if (hwnd_) ::SetWindowTextW(hwnd_, title.c_str());
}

void WinWindowHost::SetIcon(int resourceId) {
  if (!hwnd_) return;
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  auto load = [&](int cx, int cy) {
    return static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(resourceId), IMAGE_ICON,
                                           ::GetSystemMetrics(cx), ::GetSystemMetrics(cy),
                                           LR_DEFAULTCOLOR));
  };
  UniqueIcon big(load(SM_CXICON, SM_CYICON));
  UniqueIcon small(load(SM_CXSMICON, SM_CYSMICON));
  // The window keeps using the old icons until it has the new ones.
  if (big) ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  if (small) ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  if (big) bigIcon_ = std::move(big);
  if (small) smallIcon_ = std::move(small);
}

void WinWindowHost::SendSystemCommand(SystemCommand command) {
  if (!hwnd_) return;
  WPARAM code = SC_CLOSE;
  switch (command) {
    case SystemCommand::kMinimize: code = SC_MINIMIZE; break;
    case SystemCommand::kMaximize: code = SC_MAXIMIZE; break;
    case SystemCommand::kRestore: code = SC_RESTORE; break;
    case SystemCommand::kClose: code = SC_CLOSE; break;
  }
  // Posted: the command runs after the click that asked for it.
  ::PostMessageW(hwnd_, WM_SYSCOMMAND, code, 0);
}

void WinWindowHost::PostDelayed(Task task, int delayMs) {
  if (delayMs > 0) tasks_->PostDelayed(std::move(task), std::chrono::milliseconds(delayMs));
  else tasks_->Post(std::move(task));
}

void WinWindowHost::Destroy() {
  // WM_DESTROY and WM_NCDESTROY arrive inside this call; the last one may
  // delete this host, so nothing here touches it afterwards.
  if (hwnd_) ::DestroyWindow(hwnd_);
}

std::unique_ptr<WindowHost> WinWindowHostFactory::CreateHost(Window& window, Window* owner,
                                                             const WindowCreateParams& params) {
  return WinWindowHost::Create(window, owner, params, fonts_, tasks_);
}

}  // namespace tk::win
