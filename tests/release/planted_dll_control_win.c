/* The control of the planted-DLL test: imports gdiplus.dll directly, as the
 * installer once did, so a gdiplus.dll beside it is loaded before main. */
#include <windows.h>

int WINAPI GdiplusStartup(ULONG_PTR* token, const void* input, void* output);
void WINAPI GdiplusShutdown(ULONG_PTR token);

int main(void) {
  ULONG_PTR token = 0;
  if (GdiplusStartup(&token, NULL, NULL) == 0) GdiplusShutdown(token);
  return 0;
}
