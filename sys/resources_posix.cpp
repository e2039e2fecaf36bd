#include "sys/resources.h"

// Start and end symbols of the blobs that resources/ links into every
// executable (generated assembly with .incbin).
extern "C" {
extern const char installer_res_skin_begin[], installer_res_skin_end[];
extern const char installer_res_license_begin[], installer_res_license_end[];
extern const char installer_res_icon_begin[], installer_res_icon_end[];
extern const char installer_res_icon48_begin[], installer_res_icon48_end[];
extern const char installer_res_icon64_begin[], installer_res_icon64_end[];
extern const char installer_res_icon128_begin[], installer_res_icon128_end[];
extern const char installer_res_version_begin[], installer_res_version_end[];
}

namespace {

std::string_view Span(const char* begin, const char* end) {
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

}  // namespace

std::string_view LoadProgramResource(ProgramResource resource) {
  switch (resource) {
    case ProgramResource::kSkinPackage:
      return Span(installer_res_skin_begin, installer_res_skin_end);
    case ProgramResource::kLicenseText:
      return Span(installer_res_license_begin, installer_res_license_end);
    case ProgramResource::kIconPng:
      return Span(installer_res_icon_begin, installer_res_icon_end);
    case ProgramResource::kIconPng48:
      return Span(installer_res_icon48_begin, installer_res_icon48_end);
    case ProgramResource::kIconPng64:
      return Span(installer_res_icon64_begin, installer_res_icon64_end);
    case ProgramResource::kIconPng128:
      return Span(installer_res_icon128_begin, installer_res_icon128_end);
    case ProgramResource::kFileVersion:
      return Span(installer_res_version_begin, installer_res_version_end);
  }
  return {};
}
