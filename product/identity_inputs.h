// What identifies one installation, as read from the product and the
// machine before anything is installed: plain values, so the window, the
// unattended install and the tests fill a context from the same record.
// stats/install_identity.h reads the real ones.
#pragma once

#include <string>

struct IdentityInputs {
  std::string machineId;       // the per-user machine id (made on first use)
  int osBits = 32;             // 64 or 32
  std::wstring ownFileName;    // the installer's file name, source tags included
  std::string osName;          // "winXP" .. "win11", "linux"
  std::string ownFileVersion;  // 'a.b.c.d'
  std::wstring localAppData;   // the base of the default install folder
};
