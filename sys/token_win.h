// What a Windows access token says of itself. Windows only.
#pragma once

#include <windows.h>

#include <vector>

// The `kind` record of `token` (TokenUser, TokenOwner, ...), as
// GetTokenInformation gives it; empty when it cannot be read.
std::vector<BYTE> TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind);
