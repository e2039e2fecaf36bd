/*
 * Returns whole name pairs, so wide and narrow forms never mix; a null or empty narrow 64-bit name
 * selects the plain pair.
 */
#include "product/profile.h"

ExecutableName ChooseExecutableName(int os_bits, ExecutableName plain, ExecutableName wide64) {
  if (os_bits == 64 && wide64.narrow && wide64.narrow[0] != '\0') return wide64;
  return plain;
}

ExecutableName MainExecutableName(int os_bits) {
  return ChooseExecutableName(os_bits, {kMainExe, kMainExeA}, {kMainExe64, kMainExe64A});
}
