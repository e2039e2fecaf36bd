// msaa_client: what an MSAA screen reader sees of a window, from another
// process, through AccessibleObjectFromWindow.
//
//   msaa_client TITLE tree
//       "window ROLE NAME", then per child "child ID ROLE STATE ACTION|NAME"
//       (ROLE and STATE as numbers, STATE in hex, ACTION "-" when none)
//   msaa_client TITLE do NAME
//       accDoDefaultAction on the visible child named NAME
//
// Exit codes: 0 done, 2 no such window, 3 no such visible child, 4 the
// call failed. Output is UTF-8.
#include <windows.h>
#include <oleacc.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "sys/text.h"

namespace {

std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

void Print(const std::wstring& line) {
  std::string utf8 = WideToUtf8(line);
  std::fputs(utf8.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

struct Child {
  VARIANT id;
  std::wstring name, action;
  LONG role = 0, state = 0;
};

Child Read(IAccessible* acc, LONG id) {
  Child c;
  VariantInit(&c.id);
  c.id.vt = VT_I4;
  c.id.lVal = id;
  BSTR b = nullptr;
  if (acc->get_accName(c.id, &b) == S_OK) c.name = Text(b);
  SysFreeString(b);
  b = nullptr;
  if (acc->get_accDefaultAction(c.id, &b) == S_OK) c.action = Text(b);
  SysFreeString(b);
  VARIANT v;
  VariantInit(&v);
  if (SUCCEEDED(acc->get_accRole(c.id, &v)) && v.vt == VT_I4) c.role = v.lVal;
  VariantInit(&v);
  if (SUCCEEDED(acc->get_accState(c.id, &v)) && v.vt == VT_I4) c.state = v.lVal;
  return c;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 3) return 64;
  const std::wstring title = argv[1], command = argv[2];
  CoInitialize(nullptr);
  HWND hwnd = FindWindowW(nullptr, title.c_str());
  if (!hwnd) return 2;
  IAccessible* acc = nullptr;
  // __uuidof, not IID_IAccessible: mingw's oleacc import library exports
  // that name as a function thunk, so its address is code, not the GUID.
  HRESULT hr = AccessibleObjectFromWindow(hwnd, OBJID_CLIENT, __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&acc));
  if (FAILED(hr) || !acc) {
    std::fprintf(stderr, "AccessibleObjectFromWindow: 0x%08lx\n", static_cast<unsigned long>(hr));
    return 4;
  }
  LONG count = 0;
  acc->get_accChildCount(&count);
  int rc = 0;
  if (command == L"tree") {
    Child self = Read(acc, CHILDID_SELF);
    Print(L"window " + std::to_wstring(self.role) + L" " + self.name);
    for (LONG i = 1; i <= count; ++i) {
      Child c = Read(acc, i);
      wchar_t state[16];
      swprintf(state, 16, L"%lx", static_cast<unsigned long>(c.state));
      Print(L"child " + std::to_wstring(i) + L" " + std::to_wstring(c.role) + L" " + state + L" " +
            (c.action.empty() ? L"-" : c.action) + L"|" + c.name);
    }
  } else if (command == L"do" && argc >= 4) {
    rc = 3;
    for (LONG i = 1; i <= count; ++i) {
      Child c = Read(acc, i);
      if (c.name != argv[3] || (c.state & STATE_SYSTEM_INVISIBLE)) continue;
      rc = SUCCEEDED(acc->accDoDefaultAction(c.id)) ? 0 : 4;
      break;
    }
  } else {
    rc = 64;
  }
  acc->Release();
  CoUninitialize();
  LocalFree(argv);
  return rc;
}
