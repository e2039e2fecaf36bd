/*
 * Answers from the account name and the process token, and deletes the uninstall entry's key below
 * HKEY_CURRENT_USER.
 */
#include <windows.h>

#include "demo/demo_identity.h"
#include "sys/text.h"

std::string DescribeCurrentUser() {
  wchar_t name[256] = {};
  DWORD size = 256;
  if (!GetUserNameW(name, &size)) return "?";
  return WideToUtf8(name);
}

bool IsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  // The token's own elevation counts, not group membership: under UAC an administrator's program
  // started normally gets false.
  BOOL ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
  CloseHandle(token);
  return ok && elevation.TokenIsElevated;
}

bool DeleteUninstallKey(const std::string& key_path) {
  LSTATUS rc = RegDeleteTreeA(HKEY_CURRENT_USER, key_path.c_str());
  // A key that was not there counts as removed.
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return false;
  return RegDeleteKeyA(HKEY_CURRENT_USER, key_path.c_str()) == ERROR_SUCCESS ||
         rc == ERROR_FILE_NOT_FOUND || rc == ERROR_SUCCESS;
}
