// The values that identify and locate one installation. The installer
// window fills it at initialisation (the folder picker changes installDir);
// the install job works on a copy; the statistics events read it.
#pragma once

#include <string>

struct InstallContext {
  std::wstring installDir;   // ends in the path separator
  int osBits = 32;           // 64 or 32
  std::string setupName;     // installer file name without extension, code page 936
  std::string setupVersion;  // the installer's own file version 'a.b.c.d'
  std::string appId;         // statistics application id (kProductId)
  std::string pos;           // first source tag, code page 936
  std::string appVer;        // copy of setupVersion, sent as "appver"
  std::string osName;        // "winXP", "win7", "win10", "win11" ("linux" on Linux)
  std::string bdvid;         // second source tag, code page 936
  std::string machineId;     // the per-user machine id
  std::string productVersion;  // the release's version (its manifest); empty: kProductVersion
};
