#include "sys/resources.h"

#include <windows.h>

namespace {

std::string_view Load(const wchar_t* type, int id, WORD language) {
  HMODULE module = GetModuleHandleW(nullptr);
  // The two calls take type and name in opposite order. Language 0 leaves the choice of language
  // to the system.
  HRSRC found = language ? FindResourceExW(module, type, MAKEINTRESOURCEW(id), language)
                         : FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return {};
  const void* data = LockResource(loaded);
  DWORD size = SizeofResource(module, found);
  if (!data) return {};
  return std::string_view(static_cast<const char*>(data), size);
}

}  // namespace

std::string_view LoadProgramResource(ProgramResource resource) {
  switch (resource) {
    case ProgramResource::kSkinPackage:
      return Load(L"ZIP", 135, MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
    case ProgramResource::kLicenseText:
      return Load(L"TXT", 132, 0);
    case ProgramResource::kIconPng:
    case ProgramResource::kIconPng48:
    case ProgramResource::kIconPng64:
    case ProgramResource::kIconPng128:
    case ProgramResource::kFileVersion:
      return {};
  }
  return {};
}
