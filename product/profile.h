// The product profile: every value that names the product, fixed at build
// time (profiles/*.profile, chosen with -DINSTALLER_PROFILE). The constants
// are constexpr arrays: nothing to construct or destroy, so threads that
// outlive main may still read them.
#pragma once

#include "profile_values.h"  // generated

struct ExecutableName {
  const wchar_t* wide;
  const char* narrow;
};

// The product's main executable for an OS of `os_bits` (64 or 32): the
// 64-bit name when the OS is 64-bit and the narrow 64-bit name is set,
// otherwise the plain name. The narrow constant decides both forms.
ExecutableName ChooseExecutableName(int os_bits, ExecutableName plain, ExecutableName wide64);
ExecutableName MainExecutableName(int os_bits);
