#include "skin/skin_session.h"

#include "sys/resources.h"

tk::ToolkitServices SkinSession::WithFailures(tk::ToolkitServices services, Failures* failures) {
  services.errors = failures;
  return services;
}

SkinSession::SkinSession(tk::Platform& platform)
    : toolkit_(std::make_unique<tk::Toolkit>(WithFailures(platform.Services(), &failures_))) {}

SkinSession::~SkinSession() { Stop(); }

void SkinSession::Start() {
  std::string_view package = LoadProgramResource(ProgramResource::kSkinPackage);
  toolkit_->OpenPackageFromMemory(package.data(), package.size(), "");
  // An empty resource path: every skin file comes from the package.
  toolkit_->Startup(L"", L"themes\\default", L"lang\\zh_CN");
}

void SkinSession::Stop() { toolkit_->Shutdown(); }
