#include "skin/skin_session.h"

#include "sys/resources.h"

SkinSession::SkinSession(tk::Platform& platform)
    : toolkit_(std::make_unique<tk::Toolkit>(platform.Services())) {}

SkinSession::~SkinSession() { Stop(); }

void SkinSession::Start() {
  std::string_view package = LoadProgramResource(ProgramResource::kSkinPackage);
  toolkit_->OpenPackageFromMemory(package.data(), package.size(), "");
  // An empty resource path: every skin file comes from the package.
  toolkit_->Startup(L"", L"themes\\default", L"lang\\zh_CN");
}

void SkinSession::Stop() { toolkit_->Shutdown(); }
