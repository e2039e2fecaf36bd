// Data blobs carried inside the executable: resources of the program's own
// module on Windows ("ZIP" 135 in language 2052, "TXT" 132), blobs linked
// in at build time on Linux. The bytes live as long as the process.
#pragma once

#include <string_view>

enum class ProgramResource {
  kSkinPackage,  // the skin ZIP archive
  kLicenseText,  // the licence agreement, UTF-8
  kIconPng,      // the program icon as PNG, 256 pixels (Linux; Windows uses icon 108)
  kIconPng48,    // the same at 48, 64 and 128 pixels (Linux), made from the same source
  kIconPng64,
  kIconPng128,
  kFileVersion,  // 'a.b.c.d' (Linux; Windows has a version resource)
};

// Empty when the resource is missing.
std::string_view LoadProgramResource(ProgramResource resource);
